/*
 * Checks the chat's date texts and the rules that depend on elapsed time: formats, weekday names,
 * row labels, when a message gets a time header and how long it can be revoked. The functions read
 * the current time from app_clock, so a test fixes that clock before it calls them, and they take
 * their words from the loaded catalogue. The last tests turn to the clock itself: how a fixed time
 * follows the manual UI clock, and how a source is set and removed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>

#include "app/generated/toolkit_locale.h"
#include "app/utils/app_clock.h"
#include "app/utils/ui_clock.h"
#include "app/views/chat/message_date_utils.h"
#include "l10n/s.h"
#include "tests/chat/qstring_printer.h"

namespace message_date_utils_test {

namespace {

// A moment in local time, the zone in which the labels and day comparisons are made.
QDateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms));
}

// Cuts to the minute, so a moment with seconds does not survive the round trip through text.
QString text(const QDateTime &moment)
{
    return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// The shape of a chat record as far as the header rule reads and writes it.
struct Record {
    // Both fields can be absent, which differs from 0 and false: a missing flag has to stay
    // missing when no header is due.
    std::optional<std::int64_t> date;
    std::optional<bool> showTopTime;
};

} // namespace

// Loads simplified Chinese before each test, because the catalogue is shared and one test switches
// it to Taiwan's.
class MessageDateUtilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")});
    }
};

TEST_F(MessageDateUtilsTest, FormatDateReplacesEachLetterInItsShortOrLongForm)
{
    // The long form pads to two digits, for milliseconds as well: 5 ms under SSS gives "05", and
    // 123 is left whole. Each letter is treated by itself, so a short month can stand beside a
    // long day. A pattern without any of the letters comes back unchanged.
    const struct {
        QDateTime moment;
        const char *pattern;
        const char *expected;
    } cases[] = {
        {at(2024, 3, 5), "yyyy年MM月dd日", "2024年03月05日"},
        {at(2024, 3, 5), "yy/M/d", "24/3/5"},
        {at(2024, 11, 25, 13, 45), "yyyy-MM-dd HH:mm", "2024-11-25 13:45"},
        {at(2024, 3, 5, 9, 7, 8, 5), "HH:mm:ss.SSS", "09:07:08.05"},
        {at(2024, 3, 5, 9, 7, 8, 123), "H:m:s.SSS", "9:7:8.123"},
        {at(2024, 3, 5, 9, 7, 8, 5), "H:m:s.S", "9:7:8.5"},
        {at(2024, 3, 5, 9, 7), "[week]", "[week]"},
        // With the long form present only the long forms are replaced.
        {at(2024, 3, 5, 9, 7, 8), "ss秒 s", "08秒 s"},
        {at(2024, 3, 5), "M月dd日", "3月05日"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(MessageDateUtils::formatDate(c.moment, QString::fromUtf8(c.pattern)),
                  QString::fromUtf8(c.expected));
    }
}

TEST_F(MessageDateUtilsTest, NowDateAndNumbersAndWeekdaysFollowTheAppClock)
{
    // One millisecond before the next minute, to show that the minute is cut and not rounded up to
    // 09:08.
    app_clock::fix(at(2024, 3, 5, 9, 7, 59, 999));
    EXPECT_EQ(MessageDateUtils::getNowDate(), QStringLiteral("2024-03-05 09:07"));

    // Two digits are a minimum: 123 is neither cut nor padded.
    const std::pair<std::int64_t, const char *> numbers[] = {{0, "00"}, {9, "09"}, {10, "10"}, {123, "123"}};
    for (const auto &[n, expected] : numbers)
        EXPECT_EQ(MessageDateUtils::numberUtils(n), QString::fromLatin1(expected)) << n;

    // 4 March 2024 was a Monday.
    const char *weekdays[] = {"星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期日"};
    // The days run from Monday the 4th to Sunday the 10th, so the loop index matches the order of
    // the names.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(MessageDateUtils::getWeekday(at(2024, 3, 4 + i, 12)), QString::fromUtf8(weekdays[i])) << i;
}

// Today means the same calendar date and not the last 24 hours: the end of yesterday is less than
// 15 hours before now and does not count, while the coming end of today does.
TEST_F(MessageDateUtilsTest, IsTodayComparesLocalDates)
{
    const QDateTime now = at(2024, 3, 15, 14, 30);
    app_clock::fix(now);
    const struct {
        const char *name;
        std::int64_t ms;
        bool expected;
    } cases[] = {
        {"zero", 0, false},
        {"now", now.toMSecsSinceEpoch(), true},
        {"start of today", at(2024, 3, 15).toMSecsSinceEpoch(), true},
        {"end of today", at(2024, 3, 15, 23, 59, 59, 999).toMSecsSinceEpoch(), true},
        {"end of yesterday", at(2024, 3, 14, 23, 59, 59, 999).toMSecsSinceEpoch(), false},
        {"tomorrow", at(2024, 3, 16).toMSecsSinceEpoch(), false},
        {"same day last month", at(2024, 2, 15, 14, 30).toMSecsSinceEpoch(), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MessageDateUtils::isToday(c.ms), c.expected) << c.name;
}

TEST_F(MessageDateUtilsTest, TimeLabelsOfRowsAndHeaders)
{
    // Two measures are at work, whole days elapsed and the difference of day numbers. From 1 March
    // 23:00 to 9 March 00:30 is 7 days and 1.5 hours, so 7 whole days, but the day numbers differ
    // by 8: the label is month and day with the time. From the 8th to the 15th both give 7 and the
    // weekday is shown. At 8 whole days the full date appears without a time. Afternoon starts at
    // 12:00, and the hour stays in 24-hour form.
    const struct {
        const char *name;
        QDateTime now;
        QDateTime moment;
        const char *expected;
    } cases[] = {
        {"today morning", at(2024, 3, 15, 14, 30), at(2024, 3, 15, 10, 5), "上午10:05"},
        {"today early morning", at(2024, 3, 15, 14, 30), at(2024, 3, 15, 9, 5), "上午09:05"},
        {"today midnight", at(2024, 3, 15, 14, 30), at(2024, 3, 15, 0, 0), "上午00:00"},
        {"today noon", at(2024, 3, 15, 14, 30), at(2024, 3, 15, 12, 0), "下午12:00"},
        {"today afternoon", at(2024, 3, 15, 14, 30), at(2024, 3, 15, 13, 0), "下午13:00"},
        {"later today", at(2024, 3, 15, 14, 30), at(2024, 3, 15, 23, 10), "下午23:10"},
        {"yesterday, same month", at(2024, 3, 15, 14, 30), at(2024, 3, 14, 23, 10), "昨天 下午23:10"},
        {"yesterday morning", at(2024, 3, 15, 8, 0), at(2024, 3, 14, 7, 45), "昨天 上午07:45"},
        // Across the month boundary the day numbers do not differ by 1: the weekday is shown.
        {"yesterday, previous month", at(2024, 3, 1, 9, 0), at(2024, 2, 29, 23, 10), "星期四 下午23:10"},
        {"three days back", at(2024, 3, 15, 14, 30), at(2024, 3, 12, 8, 0), "星期二 上午08:00"},
        {"seven whole days back", at(2024, 3, 15, 14, 30), at(2024, 3, 8, 10, 0), "星期五 上午10:00"},
        {"day numbers more than 7 apart within 7 days", at(2024, 3, 9, 0, 30), at(2024, 3, 1, 23, 0),
         "3月01日 下午23:00"},
        {"eight days back", at(2024, 3, 15, 14, 30), at(2024, 3, 7, 10, 0), "2024年03月07日"},
        {"nine days ahead", at(2024, 3, 15, 14, 30), at(2024, 3, 24, 16, 0), "2024年03月24日"},
        {"another year", at(2024, 1, 2, 10, 0), at(2023, 12, 20, 10, 0), "2023年12月20日"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        app_clock::fix(c.now);
        const QString expected = QString::fromUtf8(c.expected);
        // Text and milliseconds must lead to the same label. The moments have no seconds, so
        // cutting the text to the minute loses nothing.
        EXPECT_EQ(MessageDateUtils::timeUtils(text(c.moment)), expected) << "from the time text";
        EXPECT_EQ(MessageDateUtils::timeUtils(QString(), c.moment.toMSecsSinceEpoch()), expected)
            << "from ms";
    }
}

// Covers what the label is made from: nothing at all, both sources at once, the accepted text
// forms and texts that cannot be read.
TEST_F(MessageDateUtilsTest, TimeLabelSourcesAndTheirAbsence)
{
    app_clock::fix(at(2024, 3, 15, 14, 30));
    EXPECT_EQ(MessageDateUtils::timeUtils(), QString());
    // The time text wins over the milliseconds.
    EXPECT_EQ(MessageDateUtils::timeUtils(QStringLiteral("2024-03-15 10:05"),
                                          at(2024, 3, 15, 13, 0).toMSecsSinceEpoch()),
              QStringLiteral("上午10:05"));
    // Forms of the service: seconds, fractions, a "T".
    EXPECT_EQ(MessageDateUtils::timeUtils(QStringLiteral("2024-03-15 13:00:59")),
              QStringLiteral("下午13:00"));
    // Seconds and fractions are accepted but not shown, and 59 seconds do not round the minute up.
    EXPECT_EQ(MessageDateUtils::timeUtils(QStringLiteral("2024-03-15T13:00:59.250")),
              QStringLiteral("下午13:00"));
    // A text that names no moment gives no label rather than a wrong one.
    EXPECT_EQ(MessageDateUtils::timeUtils(QStringLiteral("yesterday")), QString());
    // Month 13 and day 45 are not carried over into the next year; the text is treated as
    // unreadable.
    EXPECT_EQ(MessageDateUtils::timeUtils(QStringLiteral("2024-13-45 10:00")), QString());
}

TEST_F(MessageDateUtilsTest, LabelsComeFromTheTraditionalCatalogueInTaiwan)
{
    // Replaces the catalogue loaded by SetUp for the rest of this test.
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("TW")});
    app_clock::fix(at(2024, 3, 15, 14, 30));
    const S *s = S::current();
    EXPECT_EQ(MessageDateUtils::timeUtils(QStringLiteral("2024-03-14 23:10")),
              s->time_yesterday() + QLatin1Char(' ') + s->time_afternoon() + QStringLiteral("23:10"));
    EXPECT_EQ(MessageDateUtils::timeUtils(QStringLiteral("2024-03-12 08:00")),
              s->time_tuesday() + QLatin1Char(' ') + s->time_morning() + QStringLiteral("08:00"));
    // The same label against literal text, since the check above takes its expected words from the
    // same catalogue as the code. These words are written alike in simplified and traditional
    // Chinese.
    EXPECT_EQ(MessageDateUtils::timeUtils(QStringLiteral("2024-03-14 23:10")),
              QStringLiteral("昨天 下午23:10"));
    EXPECT_EQ(MessageDateUtils::getWeekday(at(2024, 3, 17)), QStringLiteral("星期日"));
}

TEST_F(MessageDateUtilsTest, NewMessagesGetAHeaderAfterMoreThanFiveMinutes)
{
    // A header needs more than 300000 ms since the top record: 305001 - 5000 = 300001 sets the
    // flag, 305000 - 5000 = 300000 does not. The flag is set but not cleared, so within the limit
    // true, false and unset all stay as they were. The difference keeps its sign, so a message far
    // older than the top record gets no header.
    const struct {
        const char *name;
        std::optional<std::int64_t> newDate;
        bool hasTop;
        std::optional<std::int64_t> topDate;
        std::optional<bool> before;
        std::optional<bool> after;
    } cases[] = {
        {"first record of a chat", 1000, false, std::nullopt, std::nullopt, true},
        {"just over five minutes", 300001 + 5000, true, 5000, false, true},
        {"exactly five minutes", 300000 + 5000, true, 5000, false, false},
        {"exactly five minutes, unset flag", 300000 + 5000, true, 5000, std::nullopt, std::nullopt},
        {"within five minutes keeps a set flag", 1000 + 5000, true, 5000, true, true},
        {"empty top date counts as 0", 300001, true, std::nullopt, false, true},
        {"empty new date counts as 0", std::nullopt, true, 0, false, false},
        {"older than the top record", 0, true, 600000, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Record record{c.newDate, c.before};
        const Record top{c.topDate, std::nullopt};
        // A null top record stands for the start of a chat, where the header is due whatever the
        // date.
        MessageDateUtils::setMessageShowTopTime(record, c.hasTop ? &top : nullptr);
        EXPECT_EQ(record.showTopTime, c.after);
        // A missing date is counted as 0 for the comparison but is not written back into the
        // record.
        EXPECT_EQ(record.date, c.newDate);
    }
}

TEST_F(MessageDateUtilsTest, RevokeWindowEndsAtTheThirdWholeMinute)
{
    const QString sent = QStringLiteral("2024-03-15 10:00");
    // Elapsed time is counted in whole minutes, so 10:02:59.999 is still 2 and passes, and 10:03
    // is 3 and does not. A negative difference passes as well. The last row has the same time of
    // day one day later and shows that the date counts too.
    const struct {
        QDateTime now;
        bool expected;
    } cases[] = {
        {at(2024, 3, 15, 9, 58), true}, // a clock behind the sender's
        {at(2024, 3, 15, 10, 0), true},  {at(2024, 3, 15, 10, 2, 59, 999), true},
        {at(2024, 3, 15, 10, 3), false}, {at(2024, 3, 15, 10, 5), false},
        {at(2024, 3, 16, 10, 0), false},
    };
    for (const auto &c : cases) {
        app_clock::fix(c.now);
        EXPECT_EQ(MessageDateUtils::isWithinLastTwoMinutes(sent), c.expected) << text(c.now).toStdString();
    }
    // Without a readable time the message is not within the window, so an unknown age means no
    // revoking.
    EXPECT_FALSE(MessageDateUtils::isWithinLastTwoMinutes(QString()));
    EXPECT_FALSE(MessageDateUtils::isWithinLastTwoMinutes(QStringLiteral("not a time")));
}

// A fixed app clock is a starting point that moves with the UI clock, so a test that advances
// timers also ages its messages.
TEST_F(MessageDateUtilsTest, AFixedAppClockMovesWithTheManualUiClock)
{
    ui_clock::setManual(true);
    // Only what is advanced after fix() may count; otherwise the app clock would already stand at
    // 10:11.
    ui_clock::advance(std::chrono::minutes(10)); // the UI clock may have run before the app clock is fixed
    app_clock::fix(at(2024, 3, 15, 10, 1));
    EXPECT_EQ(app_clock::now(), at(2024, 3, 15, 10, 1));
    EXPECT_TRUE(MessageDateUtils::isWithinLastTwoMinutes(QStringLiteral("2024-03-15 10:00")));
    // 10:01:00 plus 119 seconds is 10:02:59, the last full second inside the window. The one
    // second added later reaches 10:03:00, the third whole minute.
    ui_clock::advance(std::chrono::seconds(119));
    EXPECT_EQ(app_clock::now(), at(2024, 3, 15, 10, 2, 59));
    EXPECT_TRUE(MessageDateUtils::isWithinLastTwoMinutes(QStringLiteral("2024-03-15 10:00")));
    ui_clock::advance(std::chrono::seconds(1));
    EXPECT_FALSE(MessageDateUtils::isWithinLastTwoMinutes(QStringLiteral("2024-03-15 10:00")));
    EXPECT_EQ(MessageDateUtils::getNowDate(), QStringLiteral("2024-03-15 10:03"));
}

TEST_F(MessageDateUtilsTest, AppClockSourcesAndTheSystemClock)
{
    // The test needs the system clock in use at its start, so a time fixed by an earlier test must
    // not carry over to here.
    EXPECT_FALSE(app_clock::isFixed());
    // The app's time is held between two readings of the system clock, since an exact match cannot
    // be expected.
    const QDateTime before = QDateTime::currentDateTime();
    const QDateTime now = app_clock::now();
    EXPECT_GE(now, before);
    EXPECT_LE(now, QDateTime::currentDateTime());

    // A source may answer in another zone. The instant is kept, but now() turns it into local
    // time, which comparisons of local dates depend on.
    app_clock::setSource([] { return QDateTime(QDate(2030, 1, 2), QTime(3, 4), Qt::UTC); });
    EXPECT_TRUE(app_clock::isFixed());
    EXPECT_EQ(app_clock::nowMs(), QDateTime(QDate(2030, 1, 2), QTime(3, 4), Qt::UTC).toMSecsSinceEpoch());
    EXPECT_EQ(app_clock::now().timeSpec(), Qt::LocalTime);

    // Removes a custom source as well as a fixed time, and leaves the clock that way for later
    // tests.
    app_clock::useSystemClock();
    EXPECT_FALSE(app_clock::isFixed());
}

} // namespace message_date_utils_test
