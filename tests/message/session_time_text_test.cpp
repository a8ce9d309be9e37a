#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <time.h>

#include "app/generated/toolkit_locale.h"
#include "app/utils/app_clock.h"
#include "app/utils/local_time.h"
#include "app/views/chat/message_date_utils.h"
#include "app/views/message/session_entity.h"
#include "l10n/s.h"

namespace session_time_text_test {

namespace {

// Berlin for the test's duration: its clocks go forward at 02:00 on 29 March 2026 and back at 03:00 on
// 25 October 2026.
class BerlinTimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_hadTz = qEnvironmentVariableIsSet("TZ");
        m_savedTz = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        tzset();
        S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")});
    }
    void TearDown() override
    {
        if (m_hadTz)
            qputenv("TZ", m_savedTz);
        else
            qunsetenv("TZ");
        tzset();
    }

    // The label of a conversation whose last message came at `utc`.
    static QString label(const QDateTime &utc)
    {
        SessionEntity s;
        s.msgTime2 = utc.toMSecsSinceEpoch();
        s.refreshTimeText();
        return s.timeText.value_or(QStringLiteral("<none>"));
    }

private:
    bool m_hadTz = false;
    QByteArray m_savedTz;
};

QDateTime utc(int month, int day, int hour, int minute)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute), Qt::UTC);
}

} // namespace

// Each moment is shown with the offset in force at that moment, not the one of now: a row written before
// the clocks changed keeps its wall time.
TEST_F(BerlinTimeTest, RowLabelsUseTheOffsetOfTheirOwnMoment)
{
    struct Case {
        const char *name;
        QDateTime now, message;
        const char *expected;
    } cases[] = {
        {"before the spring change, seen after it", utc(3, 29, 10, 0), utc(3, 29, 0, 30), "上午01:30"},
        {"after the spring change", utc(3, 29, 10, 0), utc(3, 29, 1, 30), "上午03:30"},
        {"local midnight is today, not yesterday", utc(3, 29, 10, 0), utc(3, 28, 23, 0), "上午00:00"},
        {"yesterday evening in winter time", utc(3, 29, 10, 0), utc(3, 28, 22, 10), "昨天 下午23:10"},
        {"the first 02:30 of the autumn change", utc(10, 25, 11, 0), utc(10, 25, 0, 30), "上午02:30"},
        {"the second 02:30 of the autumn change", utc(10, 25, 11, 0), utc(10, 25, 1, 30), "上午02:30"},
        {"yesterday late, summer time", utc(10, 25, 11, 0), utc(10, 24, 21, 59), "昨天 下午23:59"},
        {"more than a week back", utc(10, 25, 11, 0), utc(10, 16, 22, 30), "2026年10月17日"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        app_clock::fix(c.now);
        EXPECT_EQ(label(c.message), QString::fromUtf8(c.expected));
    }
}

// The send time every record gets is the wall clock of now, also in the hour the clocks change.
TEST_F(BerlinTimeTest, TheNowTextFollowsTheClockAcrossAChange)
{
    struct Case {
        QDateTime now;
        const char *expected;
    } cases[] = {
        {utc(3, 29, 0, 59), "2026-03-29 01:59"},
        {utc(3, 29, 1, 0), "2026-03-29 03:00"},
        {utc(10, 25, 0, 59), "2026-10-25 02:59"},
        {utc(10, 25, 1, 0), "2026-10-25 02:00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        app_clock::fix(c.now);
        EXPECT_EQ(MessageDateUtils::getNowDate(), QString::fromUtf8(c.expected));
        EXPECT_TRUE(MessageDateUtils::isToday(c.now.toMSecsSinceEpoch()));
    }
}

} // namespace session_time_text_test
