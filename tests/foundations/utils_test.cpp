/*
 * Exercises the app's general helpers: emptiness, sorting letters, ids, text and number formats,
 * URL tests, the clipboard and the saving of bytes and pictures. The text helpers are checked by
 * tables of input and expected output, looped over with EXPECT, so one bad row does not hide those
 * after it. Helpers that return tasks are driven to their end by run(). The tests that can raise a
 * toast share a fixture, which shows a host widget and puts a scripted permission service behind
 * the static provider. Time zone, locale, clipboard and pictures folder are process-wide state, so
 * each test sets what it depends on before calling.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <ctime>

#include "app/generated/toolkit_locale.h"
#include "app/utils/clipboard_util.h"
#include "app/utils/im_toast.h"
#include "app/utils/other_utils.h"
#include "app/utils/permission_apply_utils.h"
#include "app/utils/text_toast.h"
#include "app/utils/utils.h"
#include "engine/services/permission_service.h"
#include "l10n/s.h"
#include "tests/support/foundations_task_runner.h"

namespace utils_test {

using foundations_test::run;

// Emptiness here is not falseness: the flag false counts as empty, while the numbers 0 and 0.0 do
// not. The text "null" is empty in lower case alone, and a single blank is content. The same rules
// are then asked of plain values, optionals and JSON, so a change for one kind of argument must
// keep the others in step.
TEST(UtilsTest, IsEmpty)
{
    struct Case {
        const char *name;
        QVariant value;
        bool empty;
    } cases[] = {
        {"null variant", QVariant(), true},
        {"text null", QVariant(QStringLiteral("null")), true},
        {"NULL in capitals", QVariant(QStringLiteral("NULL")), false},
        {"empty text", QVariant(QString()), true},
        {"blank", QVariant(QStringLiteral(" ")), false},
        {"text false", QVariant(QStringLiteral("false")), false},
        {"false", QVariant(false), true},
        {"true", QVariant(true), false},
        {"zero", QVariant(0), false},
        {"zero fraction", QVariant(0.0), false},
        {"empty list", QVariant(QVariantList()), true},
        {"list", QVariant(QVariantList{1}), false},
        {"empty string list", QVariant(QStringList()), true},
        {"empty map", QVariant(QVariantMap()), true},
        {"map", QVariant(QVariantMap{{"a", 1}}), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Utils::isEmpty(c.value), c.empty) << c.name;

    // Plain numbers and flags as they come from code, not wrapped in a variant.
    EXPECT_FALSE(Utils::isEmpty(0));
    EXPECT_FALSE(Utils::isEmpty(5));
    // The unsigned, 64-bit and floating forms are listed because each argument type may convert
    // differently. A zero that slipped into the bool rule would be reported as empty, like the
    // false below.
    EXPECT_FALSE(Utils::isEmpty(qint64(0)));
    EXPECT_FALSE(Utils::isEmpty(0u));
    EXPECT_FALSE(Utils::isEmpty(0.0));
    EXPECT_FALSE(Utils::isEmpty(-1.5f));
    EXPECT_TRUE(Utils::isEmpty(false));
    EXPECT_FALSE(Utils::isEmpty(true));
    // The cast gives the null pointer a character pointer's type, so this asks about a missing C
    // string. The next line shows that the text "0" is content, as the number is.
    EXPECT_TRUE(Utils::isEmpty(static_cast<const char *>(nullptr)));
    EXPECT_FALSE(Utils::isEmpty("0"));

    // An optional is empty without a value, and otherwise is judged by the value inside: "null" is
    // empty although the optional holds something.
    EXPECT_TRUE(Utils::isEmpty(std::optional<QString>()));
    EXPECT_TRUE(Utils::isEmpty(std::optional<QString>(QStringLiteral("null"))));
    EXPECT_FALSE(Utils::isEmpty(std::optional<QString>(QStringLiteral("x"))));

    // The inner quotes matter: null is the JSON literal and "\"null\"" a string with those four
    // letters, and both are empty. For containers the size decides, not the contents, so [0] and
    // {"a":null} are not empty.
    struct JsonCase {
        const char *json;
        bool empty;
    } jsonCases[] = {{"null", true},
                     {"\"null\"", true},
                     {"\"\"", true},
                     {"false", true},
                     {"[]", true},
                     {"{}", true},
                     {"0", false},
                     {"true", false},
                     {"\" \"", false},
                     {"[0]", false},
                     {"{\"a\":null}", false},
                     {"\"Null\"", false}};
    for (const auto &c : jsonCases)
        EXPECT_EQ(Utils::isEmpty(Json::parse(c.json)), c.empty) << c.json;
}

// The letter is an upper-cased ASCII letter or the pinyin initial of a Han character, and '#'
// stands for the rest. 李 reads "li" and gives L, while Ä is not folded to A and a leading blank is
// not skipped. 龥 is U+9FA5, the last character that still gets a letter here; 〇 lies outside that
// block and falls to '#'.
TEST(UtilsTest, FirstLetter)
{
    struct Case {
        QString name;
        QString letter;
    } cases[] = {
        {"", "#"},
        {"1abc", "#"},
        {"0", "#"},
        {"Ägir", "#"},
        {"😀smile", "#"},
        {"bob", "B"},
        {"Bob", "B"},
        {"zed", "Z"},
        {"李四", "L"},
        {"张三", "Z"},
        {"王", "W"},
        {"欧阳", "O"},
        {"!x", "#"},
        {"，好", "#"},
        {"ひらがな", "#"},
        {"Ωmega", "#"},
        {" lead", "#"},
        {"中", "Z"},
        {"龥", "Y"},
        {"〇", "#"},
        {"\xF0\xA0\x80\x80", "#"}, // a CJK character beyond U+9FA5 (extension B)
    };
    for (const auto &c : cases)
        EXPECT_EQ(Utils::getFirstLetter(c.name), c.letter) << c.name.toStdString();
}

TEST(UtilsTest, UuidIsVersionOneAndUnique)
{
    // The third group must begin with 1, the version, and the fourth with 8, 9, a or b, whose top
    // two bits are the variant 10.
    static const QRegularExpression shape(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-1[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QSet<QString> seen;
    QString previousTime;
    // The ids are made in a tight loop so that many fall close together in time. The strict
    // comparison below then demands a new timestamp for each id, even if the system clock has not
    // moved on between two calls.
    for (int i = 0; i < 2000; ++i) {
        const QString id = Utils::uuid();
        ASSERT_TRUE(shape.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
        // time_hi + time_mid + time_low, compared as a hex number: ids count up in time.
        const QString time = id.mid(15, 3) + id.mid(9, 4) + id.left(8);
        // The first round has nothing to compare with. Afterwards a text comparison is enough,
        // because the 3 + 4 + 8 digits always make 15 lower-case hex digits; the version digit at
        // index 14 is left out.
        if (!previousTime.isEmpty()) {
            EXPECT_GT(time, previousTime);
        }
        previousTime = time;
    }
    EXPECT_EQ(seen.size(), 2000);

    // The timestamp is the current time (100 ns since 1582-10-15).
    const QString id = Utils::uuid();
    const quint64 ticks = (id.mid(15, 3) + id.mid(9, 4) + id.left(8)).toULongLong(nullptr, 16);
    // Subtracting the offset moves the zero point from 1582 to the Unix epoch, and 10000 steps of
    // 100 ns make one millisecond.
    const qint64 ms = static_cast<qint64>((ticks - 0x01B21DD213814000ULL) / 10000);
    // The id is made before the clock is read, and the generator may run ahead of it, so the
    // difference can have either sign. Five seconds leave room for a slow machine.
    EXPECT_LT(std::llabs(ms - QDateTime::currentMSecsSinceEpoch()), 5000);
}

TEST(UtilsTest, TruncateAndTelephone)
{
    // The limit counts the kept characters and the dots come on top: "abcdef" with 3 becomes
    // "abc...", six characters long. A text exactly at the limit stays whole, and limit 0 leaves
    // bare dots unless the text is empty too.
    struct Trunc {
        QString text;
        int n;
        QString out;
    } truncs[] = {{"abcdef", 3, "abc..."}, {"abcdef", 6, "abcdef"},   {"abcdef", 10, "abcdef"}, {"", 0, ""},
                  {"ab", 0, "..."},        {"你好世界", 2, "你好..."}};
    for (const auto &c : truncs)
        EXPECT_EQ(Utils::truncateText(c.text, c.n), c.out) << c.text.toStdString() << " " << c.n;

    // The rule is a length of eleven and nothing more: eleven letters pass, while ten or twelve
    // digits fail.
    struct Tel {
        QString phone;
        bool ok;
    } tels[] = {{"13800000000", true},
                {"abcdefghijk", true},
                {"1380000000", false},
                {"138000000001", false},
                {"", false}};
    for (const auto &c : tels)
        EXPECT_EQ(Utils::checkTel(c.phone), c.ok) << c.phone.toStdString();

    // Three leading and four trailing characters stay, and the four between become stars: 138 1234
    // 5678 gives 138****5678. A ten-digit number comes back unmasked.
    struct Mask {
        QString phone;
        QString out;
    } masks[] = {{"13812345678", "138****5678"},
                 {"1381234567", "1381234567"},
                 {"", ""},
                 {"abcdefghijk", "abc****hijk"}};
    for (const auto &c : masks)
        EXPECT_EQ(OtherUtils::formatPhoneNumber(c.phone), c.out) << c.phone.toStdString();
}

// The expected texts depend on both the locale's date pattern and the local time zone, so the test
// fixes both before the first call.
TEST(UtilsTest, DateWithoutYearInLocalTime)
{
    // The dates in the simplified Chinese pattern.
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")});
    // Kept to put the zone back at the end. A null array means the variable was not set, which
    // differs from being set to an empty text.
    const QByteArray savedTz = qgetenv("TZ");
    qputenv("TZ", "Asia/Shanghai");
    // The C library keeps its own copy of the zone and reads TZ again here; changing the variable
    // alone need not be noticed.
    tzset();
    // Shanghai is eight hours ahead of UTC, so 0 shows as 08:00 on January 1 and -3600000, one
    // hour earlier, as 07:00. The text of twenty nines overflows 64 bits. 9000000000000000 fits in
    // 64 bits but still yields an empty text.
    struct Case {
        QVariant time;
        QString out;
    } cases[] = {
        {QStringLiteral("0"), "01月01日 08:00"},
        {QStringLiteral("1700000000000"), "11月15日 06:13"},
        {QStringLiteral("-3600000"), "01月01日 07:00"},
        {QStringLiteral("abc"), ""},
        {QStringLiteral(""), ""},
        {QStringLiteral("12.5"), ""},
        {QStringLiteral("99999999999999999999"), ""},
        {QStringLiteral("9000000000000000"), ""},
        {QVariant(qint64(1700000000000)), ""}, // a number rather than a text
        {QVariant(), ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Utils::timestampToDateNoYear(c.time), c.out) << c.time.toString().toStdString();
    // Reached even after a failed row, since EXPECT does not leave the test. Without it the tests
    // that run later in this process would stay on Shanghai time.
    if (savedTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", savedTz);
    tzset();
}

TEST(UtilsTest, FileSizes)
{
    // The value is divided by 1024 until it drops below that or the units run out: 1000000 / 1024
    // is 976.5625, shown as 976.56 KB. YB is the last unit, hence 2048.00 YB. A negative size is
    // not scaled, and a text that is no finite number counts as zero.
    struct Case {
        QString bytes;
        QString out;
    } cases[] = {
        {"0", "0.00 B"},
        {"1023", "1023.00 B"},
        {"1024", "1.00 KB"},
        {"1536", "1.50 KB"},
        {"1048576", "1.00 MB"},
        {"1000000", "976.56 KB"},
        {"-2048", "-2048.00 B"},
        {"1073741824", "1.00 GB"},
        {"1099511627776", "1.00 TB"},
        {"1.2089258196146292e24", "1.00 YB"},
        {"2.4758800785707605e27", "2048.00 YB"},
        {"abc", "0.00 B"},
        {"", "0.00 B"},
        {"inf", "0.00 B"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OtherUtils::formatFileSize(c.bytes), c.out) << c.bytes.toStdString();
}

TEST(UtilsTest, UrlTests)
{
    struct Case {
        QString text;
        bool isUrl;
        bool isNetworkImage;
    } cases[] = {
        {"http://a.example/x.png", true, true},
        {"https://a.example/x.png", true, true},
        {"HTTPS://a.example/x.png", false, true},
        {" http://a.example", false, false},
        {"www.example.com", true, false},
        {"file:///tmp/a.png", false, false},
        {"/tmp/a.png", false, false},
        {"ftp://a.example/a.png", false, false},
        {"http://[::1", true, false}, // does not parse
        {"", false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(OtherUtils::isURL(c.text), c.isUrl) << c.text.toStdString();
        EXPECT_EQ(OtherUtils::isNetworkImage(c.text), c.isNetworkImage) << c.text.toStdString();
    }
}

TEST(UtilsTest, PlatformFlagsAndAndroidVersion)
{
    EXPECT_FALSE(OtherUtils::isIOS());
    EXPECT_FALSE(OtherUtils::isAndroid());
    // Away from Android the version is 0, delivered through a task like a real lookup.
    EXPECT_EQ(run(OtherUtils::checkAndroidVersion()), 0);
}

TEST(UtilsTest, BytesToFileGivesEveryCallItsOwnFile)
{
    const QByteArray first("first-bytes"), second("second-bytes");
    // Both started before either finishes: same millisecond, or nearly.
    auto t1 = OtherUtils::uint8ListToFile(first);
    // Starting the second call before the first is awaited is the point: run one after the other,
    // the two could get different names by time alone.
    auto t2 = OtherUtils::uint8ListToFile(second);
    const QString p1 = run(std::move(t1));
    const QString p2 = run(std::move(t2));
    EXPECT_NE(p1, p2);
    for (const auto &[path, bytes] : {std::pair{p1, first}, std::pair{p2, second}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_EQ(f.readAll(), bytes);
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        // Thirteen digits, then optionally an underscore and a number, which allows two files of
        // the same moment to have different names.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{13}(_\\d+)?\\.jpg$"))
                        .match(QFileInfo(path).fileName())
                        .hasMatch())
            << path.toStdString();
        // The files lie directly in the system's temporary folder, which no QTemporaryDir cleans
        // up.
        QFile::remove(path);
    }
}

namespace {

// Answers one status for storage (the only permission saving a picture asks for) and counts the checks.
class StorageOnlyService : public PermissionService {
public:
    // Tests change this between calls, and the next check or request answers with the new status.
    Status storage = Status::Granted;
    int checks = 0;
    QCoro::Task<Status> check(Kind kind) override
    {
        if (kind == Kind::Storage)
            ++checks;
        // Any other kind is refused, so a save that asked for the wrong permission would not
        // succeed.
        co_return kind == Kind::Storage ? storage : Status::Restricted;
    }
    // Asking gives the same answer as checking, so a refusal stays a refusal after the prompt.
    QCoro::Task<Status> request(Kind kind) override
    {
        co_return kind == Kind::Storage ? storage : Status::Restricted;
    }
    bool openSettings() override { return false; }
};

// Supplies what the toast and permission code reach through statics: a visible window to draw over
// and a permission service that starts out granted.
class UtilsWithToastHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.resize(300, 200);
        host.show();
        IMToast::setOverlayHost(&host);
        // The provider hands out the address of the fixture's own member, so a test can alter the
        // status at any time without installing the service again.
        PermissionApplyUtils::serviceProvider = [this] { return &permissions; };
    }
    QWidget host;
    StorageOnlyService permissions;
};
} // namespace

TEST_F(UtilsWithToastHost, UtilsClipboardCopiesAndConfirms)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // A known text to begin with, so that "nothing was copied" can be told from "an empty text was
    // copied".
    clipboard->setText(QStringLiteral("before"));
    ClipboardUtil::setData(QString());
    ClipboardUtil::setData(std::nullopt);
    EXPECT_EQ(clipboard->text(), "before");
    EXPECT_EQ(IMToast::currentToast(), nullptr);

    ClipboardUtil::setData(QStringLiteral("复制我"));
    EXPECT_EQ(clipboard->text(), "复制我");
    EXPECT_EQ(IMToast::currentText(), S::current()->general_copied());
}

TEST_F(UtilsWithToastHost, UtilsSaveLocalImageWritesAPngIntoPictures)
{
    QTemporaryDir pictures;
    // The subfolder does not exist yet, so a successful save also shows that the folder gets
    // created.
    OtherUtils::picturesFolderOverride = pictures.path() + QStringLiteral("/Pictures");
    QWidget view;
    view.resize(40, 30);
    // Makes the bare widget paint its Window colour; the red set below is then what the picture
    // has to contain.
    view.setAutoFillBackground(true);
    QPalette pal = view.palette();
    pal.setColor(QPalette::Window, Qt::red);
    view.setPalette(pal);

    const QString path = run(OtherUtils::saveLocalImage(&host, &view));
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(path.startsWith(OtherUtils::picturesFolderOverride));
    EXPECT_TRUE(path.endsWith(QStringLiteral(".png")));
    const QImage saved(path, "PNG");
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), QSize(40, 30));
    // The middle of the 40 by 30 picture, away from the edges. Both sides are reduced to rgb() so
    // that only the colour values are compared.
    EXPECT_EQ(saved.pixelColor(20, 15).rgb(), QColor(Qt::red).rgb());
    EXPECT_EQ(IMToast::currentText(), "保存成功");

    // A second save in the same moment keeps the first file.
    const QString again = run(OtherUtils::saveLocalImage(&host, &view));
    EXPECT_NE(again, path);
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(UtilsWithToastHost, UtilsSaveLocalImageAsksForStorageAndSavesNothingWhenRefused)
{
    QTemporaryDir pictures;
    OtherUtils::picturesFolderOverride = pictures.path();
    QWidget view;
    view.resize(10, 10);
    // Two refusals speak with different texts, and Limited is silent; its empty QString stands for
    // "no toast".
    const struct {
        PermissionService::Status status;
        QString toast;
    } cases[] = {
        {PermissionService::Status::PermanentlyDenied, QStringLiteral("权限被永久拒绝，请前往设置开启")},
        {PermissionService::Status::Restricted, QStringLiteral("权限被拒绝")},
        {PermissionService::Status::Limited, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.toast.toStdString());
        // A toast left from the previous status would otherwise be read as this one's, and the
        // silent Limited case would fail. In the first round there may be none, and deleting null
        // does nothing.
        delete TextToast::current(&host);
        permissions.storage = c.status;
        permissions.checks = 0;
        EXPECT_EQ(run(OtherUtils::saveLocalImage(&host, &view)), "");
        EXPECT_EQ(permissions.checks, 1);
        EXPECT_TRUE(QDir(pictures.path()).entryList(QDir::Files).isEmpty());
        // The refusal is the permission flow's text toast over the calling page; no "保存成功".
        const QWidget *toast = TextToast::current(&host);
        EXPECT_EQ(toast ? toast->findChild<QLabel *>()->text() : QString(), c.toast);
        EXPECT_EQ(IMToast::currentToast(), nullptr);
    }

    // The same view and folder now succeed, which pins the empty results above on the permission
    // alone.
    permissions.storage = PermissionService::Status::Granted;
    permissions.checks = 0;
    EXPECT_FALSE(run(OtherUtils::saveLocalImage(&host, &view)).isEmpty());
    EXPECT_EQ(permissions.checks, 1);
}

TEST_F(UtilsWithToastHost, UtilsSaveLocalImageWithoutViewSavesNothing)
{
    QTemporaryDir pictures;
    OtherUtils::picturesFolderOverride = pictures.path();
    EXPECT_EQ(run(OtherUtils::saveLocalImage(&host, nullptr)), "");
    EXPECT_EQ(IMToast::currentToast(), nullptr);
    EXPECT_TRUE(QDir(pictures.path()).entryList(QDir::Files).isEmpty());

    // A folder that cannot be created: nothing saved, no toast.
    QFile blocker(pictures.path() + QStringLiteral("/blocked"));
    // A plain file takes the place of the parent folder, so "blocked/sub" cannot be created
    // whatever rights the user running the tests has.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    OtherUtils::picturesFolderOverride = blocker.fileName() + QStringLiteral("/sub");
    QWidget view;
    view.resize(10, 10);
    EXPECT_EQ(run(OtherUtils::saveLocalImage(&host, &view)), "");
    EXPECT_EQ(IMToast::currentToast(), nullptr);
}

} // namespace utils_test
