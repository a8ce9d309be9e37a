/*
 * Drives the notification sender against a fake service and checks what reaches it: id, title and
 * body, how often it is started, and the debug line a failure leaves behind. The fixture puts the
 * fakes into the app's host, so the tests of ids and starts go through
 * NotificationNotice::instance(), while the failure tests build their own NotificationNotice
 * around a chosen service. A send first starts the service unless an earlier start worked, then
 * shows the notification. Time is manual because the ids are derived from the clock.
 */
#include "app/im/notice/notification_notice.h"

#include <QDBusConnection>

#include <gtest/gtest.h>

#include "app/utils/app_clock.h"
#include "app/utils/ui_clock.h"
#include "plugins/desktop_notification_plugin.h"
#include "tests/message/notice_fakes.h"
#include "tests/support/foundations_task_runner.h"
#include "tests/support/wait_until.h"

namespace notice_notification_test {

namespace {

using namespace notice_test;
using Result = NotificationService::Result;
using std::chrono::milliseconds;

class NotificationNoticeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui_clock::setManual(true);
        // On a 1024 ms step, so the ids below are exact.
        app_clock::fix(QDateTime::fromMSecsSinceEpoch(qint64(1'700'000'000) << 10));
    }
    void send(const QString &title, const QString &body = QStringLiteral("b"))
    {
        foundations_test::run(NotificationNotice::instance().send(title, body));
    }
    const std::vector<FakeNotifications::Shown> &shown() const { return fakes.notifications->shown; }

    // Constructed before SetUp runs, so the fakes are registered before a test first calls
    // instance(); its destructor puts the previous host back.
    PlatformFakes fakes;
};

TEST_F(NotificationNoticeTest, IdsStepOncePer1024MillisecondsSoABurstSharesOne)
{
    const qint64 base = qint64(1'700'000'000);
    struct Step {
        int advanceMs;
        qint64 expectedId;
    };
    // The advances add up. At 0 and 1023 ms the time is still in the first 1024 ms step; 1 ms more
    // makes 1024 and gives the next id; 2024 stays in that step; 2048 gives base + 2; 4096 gives
    // base + 4, so ids can skip numbers when time passes without a notification.
    const Step steps[] = {
        {0, base}, {1023, base}, {1, base + 1}, {1000, base + 1}, {24, base + 2}, {2048, base + 4},
    };
    int n = 0;
    for (const Step &step : steps) {
        ui_clock::advance(milliseconds(step.advanceMs));
        send(QStringLiteral("n%1").arg(n++));
    }
    ASSERT_EQ(shown().size(), std::size(steps));
    for (std::size_t i = 0; i < shown().size(); ++i)
        EXPECT_EQ(shown()[i].id, steps[i].expectedId) << "notification " << i;
    // The id is the time in milliseconds divided by 1024 and rounded down: 2047 gives 1, 2048
    // gives 2.
    EXPECT_EQ(NotificationNotice::idAt(0x7FF), 1);
    EXPECT_EQ(NotificationNotice::idAt(0x800), 2);
}

TEST_F(NotificationNoticeTest, ServiceStartsOnTheFirstNotificationOnly)
{
    (void)NotificationNotice::instance();
    EXPECT_EQ(fakes.notifications->starts, 0) << "nothing starts before a notification is needed";
    send(QStringLiteral("a"), QStringLiteral("hello"));
    send(QStringLiteral("b"));
    EXPECT_EQ(fakes.notifications->starts, 1);
    EXPECT_EQ(fakes.notifications->appNames, QStringList{QStringLiteral("Telvi")});
    ASSERT_EQ(shown().size(), 2u);
    EXPECT_EQ(shown()[0].title, QStringLiteral("a"));
    EXPECT_EQ(shown()[0].body, QStringLiteral("hello"));
}

TEST_F(NotificationNoticeTest, AFailedStartIsTriedAgainWithTheNextNotification)
{
    // Just two answers are queued; once they are used up, the fake lets the third start succeed.
    fakes.notifications->startAnswers = {Result::failure(QStringLiteral("no server")),
                                         Result::failure(QStringLiteral("still no server"))};
    DebugLines debug;
    send(QStringLiteral("first"));
    send(QStringLiteral("second"));
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(debug.lines, (QStringList{QStringLiteral("Local notification failed (no server)."),
                                        QStringLiteral("Local notification failed (still no server).")}));
    EXPECT_FALSE(NotificationNotice::instance().hasStarted());

    send(QStringLiteral("third"));
    EXPECT_EQ(fakes.notifications->starts, 3);
    // Notifications whose start failed are not kept for later: after the successful start only the
    // third is shown.
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].title, QStringLiteral("third"));
    send(QStringLiteral("fourth"));
    EXPECT_EQ(fakes.notifications->starts, 3) << "a start that worked is kept";
}

TEST_F(NotificationNoticeTest, NotificationsDuringTheStartWaitForTheSameStart)
{
    fakes.notifications->holdStart = true;
    auto out1 = std::make_shared<foundations_test::TaskOutcome<bool>>();
    auto out2 = std::make_shared<foundations_test::TaskOutcome<bool>>();
    auto first =
        foundations_test::captureVoid(NotificationNotice::instance().send(QStringLiteral("1"), {}), out1);
    auto second =
        foundations_test::captureVoid(NotificationNotice::instance().send(QStringLiteral("2"), {}), out2);
    test_wait::drain();
    // The fake counts a start before it suspends on the gate, so a count of 1 with two sends
    // pending shows that the second joined the running start instead of calling initialize again.
    EXPECT_EQ(fakes.notifications->starts, 1);
    EXPECT_TRUE(shown().empty());
    fakes.notifications->startGate.complete();
    ASSERT_TRUE(test_wait::until([&] { return out1->done && out2->done; }));
    EXPECT_EQ(fakes.notifications->starts, 1);
    EXPECT_EQ(shown().size(), 2u);
}

TEST_F(NotificationNoticeTest, FailuresEndInTheirDebugLineOnly)
{
    struct Case {
        const char *name;
        bool serviceRegistered;
        bool showFails;
        bool showThrows;
        QString expectedLine;
    };
    const Case cases[] = {
        {"no notification service", false, false, false,
         QStringLiteral("Local notifications plugin is unavailable.")},
        {"the platform refuses the notification", true, true, false,
         QStringLiteral("Local notification failed (too many notifications).")},
        {"something else goes wrong", true, false, true, QStringLiteral("Local notification failed.")},
    };
    for (const Case &c : cases) {
        auto service = std::make_shared<FakeNotifications>();
        if (c.showFails)
            service->showAnswers = {Result::failure(QStringLiteral("too many notifications"))};
        service->throwOnShow = c.showThrows;
        // A new object for each case, so a start that worked in one case cannot carry over into
        // the next.
        NotificationNotice notice(c.serviceRegistered ? service : nullptr);
        DebugLines debug;
        EXPECT_NO_THROW(foundations_test::run(notice.send(QStringLiteral("t"), QStringLiteral("b"))))
            << c.name;
        // Comparing the whole list also catches a second debug line for the same failure.
        EXPECT_EQ(debug.lines, QStringList{c.expectedLine}) << c.name;
        EXPECT_TRUE(service->shown.empty()) << c.name;
    }
}

TEST_F(NotificationNoticeTest, WithoutASessionBusOnlyTheDebugLineAppears)
{
    const QString name = QStringLiteral("notice-no-bus");
    // No bus listens at this path, so the plugin gets a connection that is not connected.
    QDBusConnection nowhere = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=%1/no-bus-here").arg(QString::fromLocal8Bit(qgetenv("TMPDIR"))), name);
    ASSERT_FALSE(nowhere.isConnected());
    auto plugin = std::make_shared<DesktopNotificationPlugin>(nowhere);
    NotificationNotice notice(plugin);
    DebugLines debug;
    foundations_test::run(notice.send(QStringLiteral("t"), QStringLiteral("b")));
    foundations_test::run(notice.send(QStringLiteral("t"), QStringLiteral("b")));
    ASSERT_EQ(debug.lines.size(), 2) << debug.lines.join('\n').toStdString();
    // The reason inside the brackets depends on the plugin and the platform, so only the fixed
    // text around it is checked.
    for (const QString &line : debug.lines) {
        EXPECT_TRUE(line.startsWith(QStringLiteral("Local notification failed ("))) << line.toStdString();
        EXPECT_TRUE(line.endsWith(QStringLiteral(")."))) << line.toStdString();
    }
    // Qt keeps connections by name for the whole process, and connectToBus with a name still in
    // use returns the old connection; this frees the name.
    QDBusConnection::disconnectFromBus(name);
}

} // namespace

} // namespace notice_notification_test
