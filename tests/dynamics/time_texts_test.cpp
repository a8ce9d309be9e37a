/*
 * Pins the text that DateShowUtil::showDateWithTime gives for a moment, as seen from the
 * application's own clock. The fixture fixes that clock before each test, and the tests pass
 * moments in as epoch milliseconds, so the real date plays no part. One test walks through the
 * forms from a time of today to a full date, one moves the clock while the moment stays put, and
 * one swaps the loaded language catalogue and compares the text with that catalogue's words.
 */
#include <QDateTime>

#include <gtest/gtest.h>

#include <vector>

#include "app/dynamics/utils/date_show_util.h"
#include "app/generated/toolkit_locale.h"
#include "app/utils/app_clock.h"
#include "l10n/s.h"

namespace time_texts_test {

namespace {

// Now: Wednesday 15 May 2024, 10:00 local time.
const QDate kToday(2024, 5, 15);

// Reads the date and time as local time, as the fixed clock does, so both sides agree on where a
// day begins.
qint64 at(const QDate &date, int hour, int minute)
{
    return QDateTime(date, QTime(hour, minute)).toMSecsSinceEpoch();
}

} // namespace

class TimeTexts : public ::testing::Test {
protected:
    // Runs before each test, so a clock moved inside one test does not carry over into the next.
    void SetUp() override { app_clock::fix(QDateTime(kToday, QTime(10, 0))); }
};

TEST_F(TimeTexts, TodayYesterdayTheDayBeforeAndOlderMoments)
{
    struct Case {
        const char *name;
        qint64 moment;
        QString text;
    };
    // The form depends on the calendar, not on distance alone: 05-12 and 05-20 share the month of
    // 05-15 and keep a 24-hour time, while 04-30 lies in the month before and shows only its date.
    const std::vector<Case> cases = {
        {"just after midnight", at(kToday, 0, 5), QStringLiteral("凌晨 00:05")},
        {"last minute before dawn ends", at(kToday, 5, 59), QStringLiteral("凌晨 05:59")},
        {"morning starts at six", at(kToday, 6, 0), QStringLiteral("上午 06:00")},
        {"noon hour keeps 12", at(kToday, 12, 30), QStringLiteral("下午 12:30")},
        {"afternoon on the 12-hour clock", at(kToday, 13, 5), QStringLiteral("下午 01:05")},
        {"evening starts at six", at(kToday, 18, 0), QStringLiteral("晚上 06:00")},
        {"later today is still today", at(kToday, 23, 59), QStringLiteral("晚上 11:59")},
        {"yesterday", at(kToday.addDays(-1), 9, 15), QStringLiteral("昨天 上午 09:15")},
        {"the day before", at(kToday.addDays(-2), 20, 0), QStringLiteral("前天 晚上 08:00")},
        {"three days ago in the month", at(kToday.addDays(-3), 14, 7), QStringLiteral("05-12 14:07")},
        {"a later day this month", at(kToday.addDays(5), 8, 3), QStringLiteral("05-20 08:03")},
        {"earlier in the year", at(QDate(2024, 2, 3), 23, 0), QStringLiteral("02-03")},
        {"the first of the month before", at(QDate(2024, 4, 30), 1, 0), QStringLiteral("04-30")},
        {"another year", at(QDate(2021, 7, 4), 12, 0), QStringLiteral("2021-07-04")},
        {"a year before 1000 is not padded", at(QDate(987, 7, 4), 12, 0), QStringLiteral("987-07-04")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DateShowUtil::showDateWithTime(c.moment), c.text);
    }
}

TEST_F(TimeTexts, TheDaysFollowTheClock)
{
    // The same moment read a day later is yesterday's, two days later the day before's.
    const qint64 moment = at(kToday, 13, 5);
    // Only 10 hours 56 minutes after 13:05, yet midnight has passed, so it already counts as
    // yesterday.
    app_clock::fix(QDateTime(kToday.addDays(1), QTime(0, 1)));
    EXPECT_EQ(DateShowUtil::showDateWithTime(moment), QStringLiteral("昨天 下午 01:05"));
    // Nearly 59 hours after the moment, but still only two calendar days on.
    app_clock::fix(QDateTime(kToday.addDays(2), QTime(23, 59)));
    EXPECT_EQ(DateShowUtil::showDateWithTime(moment), QStringLiteral("前天 下午 01:05"));
    // The year has changed, so the text now carries it and drops the time.
    app_clock::fix(QDateTime(QDate(2025, 1, 1), QTime(0, 0)));
    EXPECT_EQ(DateShowUtil::showDateWithTime(moment), QStringLiteral("2024-05-15"));
}

TEST_F(TimeTexts, TheWordsComeFromTheCatalogueOfTheLanguage)
{
    for (const char *country : {"TW", "CN"}) {
        SCOPED_TRACE(country);
        S *s = S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QString::fromLatin1(country)});
        // Stops the test here on null, because s is dereferenced below.
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(DateShowUtil::showDateWithTime(at(kToday.addDays(-1), 9, 15)),
                  s->time_yesterday() + QStringLiteral(" ") + s->time_morning() + QStringLiteral(" 09:15"));
        EXPECT_EQ(DateShowUtil::showDateWithTime(at(kToday.addDays(-2), 3, 0)),
                  s->time_before_yesterday() + QStringLiteral(" ") + s->time_before_dawn() +
                      QStringLiteral(" 03:00"));
        EXPECT_EQ(DateShowUtil::showDateWithTime(at(kToday, 19, 30)),
                  s->time_evening() + QStringLiteral(" 07:30"));
        EXPECT_EQ(DateShowUtil::showDateWithTime(at(kToday, 15, 30)),
                  s->time_afternoon() + QStringLiteral(" 03:30"));
    }
    // The Taiwan catalogue writes these words as the mainland one does.
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("TW")});
    // The loop ends with CN loaded, so TW is loaded again before this comparison with fixed words.
    EXPECT_EQ(DateShowUtil::showDateWithTime(at(kToday.addDays(-1), 9, 15)),
              QStringLiteral("昨天 上午 09:15"));
}

} // namespace time_texts_test
