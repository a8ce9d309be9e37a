/*
 * Helpers for emptiness tests, index letters, ids, shortened text, dates and screen height. The
 * isEmpty overloads share one rule: null, false, empty text, the text "null" and empty containers
 * are empty, while a number is not, even 0. The index letter and id helpers keep state for the
 * whole process in function statics, and a mutex guards what changes after initialisation.
 */
#include "app/utils/utils.h"

#include <QDateTime>
#include <QHash>
#include <QRandomGenerator>
#include <QWidget>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <chrono>
#include <memory>
#include <mutex>

#include "app/utils/pane_scope.h"
#include "l10n/s.h"

bool Utils::isEmpty(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return true;
    switch (value.typeId()) {
    case QMetaType::QString:
        return isEmpty(value.toString());
    case QMetaType::Bool:
        return !value.toBool();
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return value.toList().isEmpty();
    case QMetaType::QVariantMap:
        return value.toMap().isEmpty();
    case QMetaType::QVariantHash:
        return value.toHash().isEmpty();
    default:
        break;
    }
    // Types without a case above still count as lists when they convert to one; whatever also
    // converts to a number is treated as a value and so is not empty.
    if (value.canConvert<QVariantList>() && !value.canConvert<double>())
        return value.value<QVariantList>().isEmpty();
    return false;
}

bool Utils::isEmpty(const QString &value)
{
    // The comparison is exact: "NULL" or "null" with spaces around it is not empty.
    return value.isEmpty() || value == QLatin1String("null");
}

bool Utils::isEmpty(const std::optional<QString> &value)
{
    return !value || isEmpty(*value);
}

bool Utils::isEmpty(const Json &value)
{
    if (value.is_null())
        return true;
    if (value.is_string()) {
        const auto &s = value.get_ref<const std::string &>();
        return s.empty() || s == "null";
    }
    if (value.is_boolean())
        return !value.get<bool>();
    if (value.is_array() || value.is_object())
        return value.empty();
    return false;
}

namespace {

// Pinyin of one CJK character without tone marks; "" when ICU cannot convert it.
QString pinyinOf(QChar c)
{
    static std::mutex mutex;
    static std::unique_ptr<icu::Transliterator> transliterator;
    static bool created = false;
    // Transliterating costs far more than a lookup, and a friend list repeats the same few thousand
    // characters; the range is bounded (U+4E00..U+9FA5), so every answer is kept.
    static QHash<char16_t, QString> known;
    // One lock covers the table, the creation of the transliterator and its use, so concurrent
    // callers take turns.
    std::lock_guard lock(mutex);
    if (const auto it = known.constFind(c.unicode()); it != known.constEnd())
        return *it;
    if (!created) {
        // Set before the attempt, so a failed creation is not repeated; every later call then
        // returns an empty string.
        created = true;
        UErrorCode status = U_ZERO_ERROR;
        transliterator.reset(icu::Transliterator::createInstance(
            icu::UnicodeString::fromUTF8("Han-Latin; Latin-ASCII"), UTRANS_FORWARD, status));
        if (U_FAILURE(status))
            transliterator.reset();
    }
    if (!transliterator)
        return {};
    icu::UnicodeString text(static_cast<UChar>(c.unicode()));
    transliterator->transliterate(text);
    // The ICU buffer need not end in a null character, so its length is passed along.
    QString out = QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length()).trimmed();
    if (out.size() == 1 && out.at(0) == c)
        out.clear(); // left as is: no reading known
    // An empty answer is kept too, so a character without a reading is transliterated only once.
    known.insert(c.unicode(), out);
    return out;
}

} // namespace

// Looks only at the first UTF-16 unit: "anna" gives "A", "张三" goes through "zhang" to "Z", and
// "7up" gives "#". A character stored as a surrogate pair falls outside all the ranges and also
// gives "#".
QString Utils::getFirstLetter(const QString &name)
{
    static const QString kHash = QStringLiteral("#");
    if (name.isEmpty())
        return kHash;
    const QChar c = name.at(0);
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return kHash;
    if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z'))
        return QString(c).toUpper();
    if (u >= 0x4E00 && u <= 0x9FA5) {
        const QString pinyin = pinyinOf(c);
        if (pinyin.isEmpty() || pinyin == kHash)
            return kHash;
        const QChar first = pinyin.at(0);
        // A reading that does not begin with an ASCII letter is filed under "#", so the result is
        // one of A to Z or "#".
        if (first.unicode() < 0x80 && first.isLetter())
            return QString(first).toUpper();
        return kHash;
    }
    return kHash;
}

// Builds a version 1 (time-based) UUID. The clock sequence and node are drawn once per process, so
// ids made here differ from each other by timestamp alone.
QString Utils::uuid()
{
    // 100 ns intervals between the Gregorian reform (1582-10-15) and the Unix epoch.
    constexpr quint64 kGregorianOffset = 0x01B21DD213814000ULL;
    static std::mutex mutex;
    static quint64 lastTimestamp = 0;
    static quint16 clockSeq = static_cast<quint16>(QRandomGenerator::system()->generate() & 0x3FFF);
    static quint64 node = [] {
        // A random node id with the multicast bit set, so it can never collide with a real MAC address.
        quint64 n = QRandomGenerator::system()->generate64() & 0xFFFFFFFFFFFFULL;
        return n | 0x010000000000ULL;
    }();

    // Taken before the clock is read, so reading, comparing and storing the timestamp form one
    // step and two threads cannot get the same value.
    std::lock_guard lock(mutex);
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    quint64 timestamp =
        static_cast<quint64>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100) +
        kGregorianOffset;
    // Several ids within one clock tick (or a clock that went back) still differ: count on from the last.
    if (timestamp <= lastTimestamp)
        timestamp = lastTimestamp + 1;
    // Stored even when it runs ahead of the clock: if the last was 1000 and the clock still reads
    // 1000, the next ids get 1001 and 1002.
    lastTimestamp = timestamp;

    // The timestamp is split low part first: 0x01EF123456789ABC becomes 56789abc, 1234 and 11ef,
    // where the leading 1 of the last is the version.
    const quint32 timeLow = static_cast<quint32>(timestamp & 0xFFFFFFFFULL);
    const quint16 timeMid = static_cast<quint16>((timestamp >> 32) & 0xFFFF);
    const quint16 timeHiAndVersion = static_cast<quint16>(((timestamp >> 48) & 0x0FFF) | 0x1000);
    // The top two bits are fixed to binary 10, the UUID variant, so this group starts with 8, 9, a
    // or b.
    const quint16 clockSeqVariant = static_cast<quint16>((clockSeq & 0x3FFF) | 0x8000);
    // Zero padding keeps each group at its fixed width, 36 characters in all, even when a value is
    // small.
    return QStringLiteral("%1-%2-%3-%4-%5")
        .arg(timeLow, 8, 16, QLatin1Char('0'))
        .arg(timeMid, 4, 16, QLatin1Char('0'))
        .arg(timeHiAndVersion, 4, 16, QLatin1Char('0'))
        .arg(clockSeqVariant, 4, 16, QLatin1Char('0'))
        .arg(node, 12, 16, QLatin1Char('0'));
}

QString Utils::truncateText(const QString &text, int n)
{
    if (n < 0)
        n = 0;
    // The dots come on top of n: "abcdef" with n = 4 gives "abcd...", seven characters. With n = 0
    // any text that is not empty becomes "...".
    if (text.size() > n)
        return text.left(n) + QStringLiteral("...");
    return text;
}

bool Utils::checkTel(const QString &phone)
{
    return phone.size() == 11;
}

QString Utils::timestampToDateNoYear(const QVariant &time)
{
    // Only milliseconds held as a string are accepted; a variant holding a number gives an empty
    // result.
    if (time.typeId() != QMetaType::QString)
        return {};
    bool ok = false;
    // Text that is not a whole number, or one too large for 64 bits, clears ok.
    const qint64 ms = time.toString().trimmed().toLongLong(&ok);
    if (!ok)
        return {};
    // The representable range of dates: ±8.64e15 ms around the epoch.
    constexpr qint64 kMaxMs = 8640000000000000LL;
    if (ms > kMaxMs || ms < -kMaxMs)
        return {};
    // The day and time follow the machine's time zone, so one timestamp can read differently on
    // two devices.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    if (!local.isValid())
        return {};
    return local.toString(S::current()->utils_month_day_time());
}

int Utils::screenHeight(const QWidget *context)
{
    return pane_scope::screenSize(context).height();
}
