/*
 * Gives the editors text insertion at the selection and keyboard control, and converts between
 * date texts and epoch milliseconds. The functions keep no state of their own; insertion returns a
 * new editing value and leaves the one passed in unchanged.
 */
#include "app/dynamics/utils/comment_util.h"

#include "app/utils/local_time.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QInputMethod>
#include <QRegularExpression>

#include <algorithm>

namespace comment_util {

TextEditingValue insertText(const QString &text, const TextEditingValue &value)
{
    const int length = static_cast<int>(value.text.size());
    int start = std::clamp(value.selectionStart, 0, length);
    int end = std::clamp(value.selectionEnd, 0, length);
    // A selection dragged backwards has its end before its start. With "hello", selection 4 to 1
    // and text "X", the range becomes 1 to 4 and the result is "hXo" with the caret at 2.
    if (end < start)
        std::swap(start, end);
    TextEditingValue out;
    out.text = value.text.left(start) + text + value.text.mid(end);
    // Positions count UTF-16 units, so an emoji stored as two units moves the caret by two.
    out.selectionStart = out.selectionEnd = start + static_cast<int>(text.size());
    return out;
}

void showKeyboard()
{
    if (QInputMethod *input = QGuiApplication::inputMethod())
        input->show();
}

void closeKeyboardButKeepFocus()
{
    if (QInputMethod *input = QGuiApplication::inputMethod())
        input->hide();
}

std::optional<qint64> dateStringToTimestamp(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QString iso = text->trimmed();
    // "yyyy-MM-dd HH:mm:ss" as the service writes it is ISO 8601 with a blank for the "T".
    static const QRegularExpression blankBeforeTime(QStringLiteral(R"re(^(\d{4}-\d{2}-\d{2}) (\d))re"));
    // Turns "2024-05-03 14:07:00" into "2024-05-03T14:07:00". Only a blank between a leading date
    // and a digit is touched, so a text that already has the "T" passes unchanged.
    iso.replace(blankBeforeTime, QStringLiteral("\\1T\\2"));
    const QDateTime moment = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!moment.isValid())
        return std::nullopt;
    return moment.toMSecsSinceEpoch();
}

QString timestampToDateString(qint64 ms)
{
    const QDateTime wall = local_time::wallClock(ms);
    const QDate d = wall.date();
    const QTime t = wall.time();
    // Month, day and time parts are padded to two digits, so 3 May 2024 at 9:07:00 gives
    // "2024-05-03 09:07:00".
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(d.year())
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'));
}

bool isUrl(const QString &text)
{
    return text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"));
}

} // namespace comment_util
