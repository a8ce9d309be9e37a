#include "app/im/notice/audio_notice.h"
#include "app/im/notice/notification_notice.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/utils/detached_task.h"
#include "app/utils/ui_clock.h"
#include "tests/message/notice_fakes.h"
#include "tests/support/foundations_task_runner.h"
#include "tests/support/wait_until.h"

namespace notice_app_exit_test {

namespace {

using namespace notice_test;

// Runs the application's event loop until it is told to quit, the way the program ends.
void runTheApplicationUntilItQuits()
{
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

// The process-wide notices hold the platform's notification service (a D-Bus connection in the app) and an
// audio player. They go, with their service and player, when the application quits: left to the program's
// static destructors they would go after Qt's D-Bus thread has ended and wait for it for ever.
TEST(NoticesAtTheAppsEnd, TheNoticesReleaseTheirServiceAndPlayerWhenTheApplicationQuits)
{
    ui_clock::setManual(true);
    PlatformFakes fakes;
    for (const char *round : {"first application run", "made again after a quit"}) {
        SCOPED_TRACE(round);
        fakes.notifications->shown.clear();
        foundations_test::run(NotificationNotice::instance().send(QStringLiteral("t"), QStringLiteral("b")));
        ASSERT_EQ(fakes.notifications->shown.size(), 1u);
        startDetached(AudioNotice::instance().playPromptAudio(), "test prompt");
        test_wait::drain();
        ASSERT_EQ(fakes.players->alive(), 1) << "the prompt plays on a player of its own";
        const QPointer<NotificationNotice> notification(&NotificationNotice::instance());
        const QPointer<AudioNotice> audio(&AudioNotice::instance());
        const long serviceHolders = fakes.notifications.use_count();

        runTheApplicationUntilItQuits();

        EXPECT_TRUE(notification.isNull());
        EXPECT_TRUE(audio.isNull());
        EXPECT_EQ(fakes.notifications.use_count(), serviceHolders - 1) << "the notice let go of the service";
        EXPECT_EQ(fakes.players->alive(), 0) << "the player went with the prompt";
    }
}

} // namespace

} // namespace notice_app_exit_test
