/*
 * Covers the calls that other parts of the app make on long-lived services: session restore, tray
 * count, friend cache, message cleanup and youth mode. Coroutines are run through
 * startup_test::runTask, which hands back their result. Most of the services are singletons whose
 * state outlives a test, so a test compares against a value read beforehand or resets the service
 * first. Work that may finish later is polled with test_wait::until.
 */
#include <QDate>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "tests/support/wait_until.h"

#include <memory>

#include "app/desktop/desktop_tray.h"
#include "app/provider/user_info_vm.h"
#include "app/utils/in_memory_secure_store.h"
#include "app/utils/sp_util.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/message/message_cleanup_sync.h"
#include "app/views/message/session_vm.h"
#include "app/views/my/set/youth_mode_service.h"
#include "engine/binary_messenger.h"
#include "engine/standard_method_codec.h"
#include "tests/support/startup_test_support.h"

namespace seam_test {

TEST(SeamSessionVm, RestoreForUserOwnsClearsAndNotifies)
{
    SessionVm &vm = SessionVm::sessionVm();
    EXPECT_EQ(&vm, &SessionVm::instance());
    QSignalSpy changed(&vm, &SessionVm::changed);

    startup_test::runTask(vm.restoreForUser(QStringLiteral("u1")));
    EXPECT_EQ(vm.owner(), QStringLiteral("u1"));
    // The generation goes up with each clear. The singleton may have been cleared before, so it is
    // compared with this value and not with a fixed number.
    const auto generation = vm.generation();
    const int notifications = changed.count();
    EXPECT_GE(notifications, 1);

    // The owner again: nothing is cleared.
    startup_test::runTask(vm.restoreForUser(QStringLiteral("u1")));
    EXPECT_EQ(vm.generation(), generation);
    EXPECT_EQ(changed.count(), notifications);

    // Another user: cleared first (new generation), then owned by that user.
    startup_test::runTask(vm.restoreForUser(QStringLiteral("u2")));
    EXPECT_EQ(vm.owner(), QStringLiteral("u2"));
    EXPECT_GT(vm.generation(), generation);

    // A missing id and an empty one both mean that nobody is signed in. The second pass begins
    // with no owner and must still raise the generation: the shortcut for an unchanged owner does
    // not apply to an empty one.
    for (const std::optional<QString> &none : {std::optional<QString>(), std::optional<QString>(QString())}) {
        const auto before = vm.generation();
        startup_test::runTask(vm.restoreForUser(none));
        EXPECT_TRUE(vm.owner().isEmpty());
        EXPECT_GT(vm.generation(), before);
        EXPECT_EQ(vm.totalFlagNum(), 0);
        EXPECT_TRUE(vm.sessionList().isEmpty());
    }
    // Without an owner, asking for a new session list reports false.
    EXPECT_FALSE(startup_test::runTask(vm.getNewSessionList(false, true)));
}

TEST(SeamDesktopTray, PublishesTheCountOnceAtStartAndNothingMoreWhenDisposedAtZero)
{
    BinaryMessenger messenger;
    QList<std::pair<std::string, qint64>> calls;
    messenger.setMessageHandler(QStringLiteral("marvo.desktop/tray"),
                                [&](const QByteArray &message, BinaryReply reply) {
                                    auto call = StandardMethodCodec::decodeMethodCall(message);
                                    // A failed ASSERT returns from this lambda only. A malformed
                                    // call is then neither recorded nor answered, and the wait for
                                    // one call below fails as well.
                                    ASSERT_TRUE(call.isOk());
                                    calls.append({call->method(), call->arguments().longValue()});
                                    reply(StandardMethodCodec::encodeSuccessEnvelope());
                                });
    // Puts the shared count at 0 before the tray reads it, whatever earlier tests left there.
    SessionVm::instance().clearAll();
    {
        DesktopTray tray(SessionVm::instance(), &messenger);
        ASSERT_TRUE(test_wait::until([&] { return calls.size() == 1; }, 2000));
        EXPECT_EQ(calls.at(0), (std::pair<std::string, qint64>{"setUnreadCount", 0}));
        // An unchanged count is not sent again.
        SessionVm::instance().clearAll();
        // The second call, and the destructor after it, must find nothing left to do. The count
        // last sent was already 0, so disposing has nothing new to publish.
        tray.dispose();
        tray.dispose();
    }
    // Gives a wrongly queued extra call the chance to arrive before the calls are counted.
    test_wait::drain();
    EXPECT_EQ(calls.size(), 1);
}

// The clear sequence runs it while the user record is emptied; the log-out's own notifications rebuild
// the screens, so the cache clears quietly.
TEST(SeamFriendVm, ClearAllEmptiesWithoutNotifying)
{
    QSignalSpy changed(&FriendVm::friendVm(), &FriendVm::changed);
    FriendVm::friendVm().clearAll();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(FriendVm::instance().unhandledFriendRequestCount(), 0);
    EXPECT_TRUE(FriendVm::instance().friendList().isEmpty());
}

TEST(SeamMessageCleanupSync, RunsAtMostOncePerIntervalUnlessForced)
{
    MessageCleanupSync &sync = MessageCleanupSync::instance();
    const int before = sync.runCount();
    UserInfoVm::instance().logout();
    // Forcing lifts the interval but not the need for a signed-in user.
    startup_test::runTask(sync.sync(true));
    EXPECT_EQ(sync.runCount(), before) << "nobody signed in";

    AuthedInfo user;
    user.user_uid = QStringLiteral("10086");
    UserInfoVm::instance().updateUserInfo(user);
    // The first run is forced so that it does not depend on when an earlier run in this process
    // began. The plain call after it falls within the interval and is skipped, so the two calls
    // add one run.
    startup_test::runTask(sync.sync(true));
    startup_test::runTask(sync.sync());
    EXPECT_EQ(sync.runCount(), before + 1) << "a run began less than 60 s ago";
    startup_test::runTask(sync.sync(true));
    EXPECT_EQ(sync.runCount(), before + 2);
    // Signs out again, as the user record is shared with the other tests.
    UserInfoVm::instance().logout();
}

TEST(SeamYouthModeService, InitializeReadsTheStoredStateOnceAndResetsAnOldDay)
{
    QTemporaryDir dir;
    // Points the preferences at a temporary file and the secure store at memory, so the test
    // neither reads nor changes the user's own settings.
    SpUtil::resetForTest(dir.filePath(QStringLiteral("prefs.ini")), std::make_unique<InMemorySecureStore>());
    QSettings &store = SpUtil::store();
    // Seeds an enabled mode with 900 seconds used on a long past day. initialize() must keep the
    // switch and the PIN hash, but drop the seconds because the stored day is not today.
    store.setValue(QStringLiteral("youthModeEnabled"), true);
    store.setValue(QStringLiteral("youthModePinHash"), QStringLiteral("abc"));
    store.setValue(QStringLiteral("youthModeUsageDate"), QStringLiteral("2000-01-01"));
    store.setValue(QStringLiteral("youthModeUsageSeconds"), 900);

    YouthModeService &service = YouthModeService::instance();
    service.resetForTest();
    startup_test::runTask(service.initialize());
    EXPECT_TRUE(service.isInitialized());
    EXPECT_TRUE(service.enabled());
    EXPECT_EQ(service.pinHash(), QStringLiteral("abc"));
    const QString today = YouthModeService::_dateKey(QDateTime::currentDateTime());
    EXPECT_EQ(service.usageDateKey(), today);
    EXPECT_EQ(service.committedSeconds(), 0);
    // Polled, because the new day may reach the store after initialize() has returned. The seconds
    // are read once the day is there.
    EXPECT_TRUE(test_wait::until(
        [&] { return store.value(QStringLiteral("youthModeUsageDate")).toString() == today; }, 2000));
    EXPECT_EQ(store.value(QStringLiteral("youthModeUsageSeconds")).toLongLong(), 0);
    EXPECT_TRUE(service.isTracking());

    // Later calls return at once and read nothing.
    store.setValue(QStringLiteral("youthModeEnabled"), false);
    startup_test::runTask(service.initialize());
    // Still true although the store now says false, which shows that the second call did not read
    // it again.
    EXPECT_TRUE(service.enabled());

    // Usage counts only while the app is in the foreground: pausing stops the tracking, and
    // resuming starts it again because the mode is on.
    service.handleLifecycleState(AppLifecycleState::paused);
    EXPECT_FALSE(service.isTracking());
    service.handleLifecycleState(AppLifecycleState::resumed);
    EXPECT_TRUE(service.isTracking());

    QWidget context;
    // The same feature is allowed in the next test, where the mode is off.
    EXPECT_FALSE(startup_test::runTask(service.allowFeature(&context, QStringLiteral("钱包及提现"))));

    // Month and day are padded to two digits, so March 7 becomes "03-07".
    EXPECT_EQ(YouthModeService::_dateKey(QDateTime(QDate(2024, 3, 7), QTime(12, 0))),
              QStringLiteral("2024-03-07"));
    // Leaves no enabled mode behind in the singleton for later tests.
    service.resetForTest();
}

TEST(SeamYouthModeService, TodaysUsageIsKeptAndAnOffSwitchTracksNothing)
{
    QTemporaryDir dir;
    SpUtil::resetForTest(dir.filePath(QStringLiteral("prefs.ini")), std::make_unique<InMemorySecureStore>());
    QSettings &store = SpUtil::store();
    const QString today = YouthModeService::_dateKey(QDateTime::currentDateTime());
    // The enabled key is left unwritten on purpose: a missing value reads as off. The day matches
    // today, so the 900 seconds survive initialize().
    store.setValue(QStringLiteral("youthModeUsageDate"), today);
    store.setValue(QStringLiteral("youthModeUsageSeconds"), 900);

    YouthModeService &service = YouthModeService::instance();
    service.resetForTest();
    startup_test::runTask(service.initialize());
    EXPECT_FALSE(service.enabled());
    EXPECT_EQ(service.committedSeconds(), 900);
    EXPECT_FALSE(service.isTracking());
    service.handleLifecycleState(AppLifecycleState::resumed);
    EXPECT_FALSE(service.isTracking()) << "lifecycle changes do nothing while the mode is off";
    QWidget context;
    EXPECT_TRUE(startup_test::runTask(service.allowFeature(&context, QStringLiteral("钱包及提现"))));
    service.resetForTest();
}

} // namespace seam_test
