/*
 * Runs the wake lock plugin against a fake screen saver on a private D-Bus daemon, with server and
 * client on separate connections. Acquiring returns a handle at once, while the screen saver's
 * cookie arrives later through the event loop. The tests therefore steer the order of events:
 * draining the loop lets an answer in, and releasing without running it keeps the lock unanswered.
 * Two further tests run without a bus and without a screen saver on it.
 */
#include <QDBusConnection>

#include <gtest/gtest.h>

#include <algorithm>

#include "plugins/screen_wake_lock_plugin.h"
#include "tests/message/fake_screen_saver.h"
#include "tests/message/notice_fakes.h"
#include "tests/message/notice_private_bus.h"
#include "tests/support/wait_until.h"

namespace screen_wake_lock_plugin_test {

namespace {

using notice_test::DebugLines;
using notice_test::PrivateBus;

class ScreenWakeLockPluginTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running. The object is registered before the
    // service name, so a client that finds the name also finds the object behind it.
    void SetUp() override
    {
        ASSERT_TRUE(bus.ok()) << "dbus-daemon did not start";
        ASSERT_TRUE(serverBus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver,
                                             QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(serverBus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    }

    // Must be declared first, since serverBus is built from it. Members are destroyed in reverse
    // order, so the daemon outlasts the connection and the fake.
    PrivateBus bus;
    QDBusConnection serverBus = bus.connect(QStringLiteral("server"));
    FakeScreenSaver saver;
};

TEST_F(ScreenWakeLockPluginTest, InhibitsAsTheAppAndGivesBackTheCookieItGot)
{
    ScreenWakeLockPlugin plugin(bus.connect(QStringLiteral("client")));
    const auto call = plugin.acquire(QStringLiteral("通话中"));
    const auto meeting = plugin.acquire(QStringLiteral("会议中"));
    EXPECT_NE(call, 0u);
    EXPECT_NE(call, meeting);
    ASSERT_TRUE(test_wait::until([&] { return saver.inhibitions.size() == 2; }));
    EXPECT_EQ(saver.inhibitions[0].appName, QStringLiteral("Telvi"));
    EXPECT_EQ(saver.inhibitions[0].reason, QStringLiteral("通话中"));
    EXPECT_EQ(saver.inhibitions[1].reason, QStringLiteral("会议中"));
    // Lets the cookies reach the plugin, so the release below acts on a granted lock and not on
    // one still waiting for its answer.
    test_wait::drain();
    EXPECT_TRUE(saver.uninhibited.isEmpty());

    plugin.release(meeting);
    ASSERT_TRUE(test_wait::until([&] { return !saver.uninhibited.isEmpty(); }));
    // The second lock's cookie, not the first's: the handle is matched to its own cookie.
    EXPECT_EQ(saver.uninhibited, QList<uint>{saver.inhibitions[1].cookie});
    // A handle already released, zero and an unknown one must each send nothing.
    plugin.release(meeting);
    plugin.release(0);
    plugin.release(999);
    test_wait::drain();
    EXPECT_EQ(saver.uninhibited.size(), 1) << "a lock is given back once";
    EXPECT_EQ(plugin.heldCount(), 1);
}

// A lock released before the screen saver answered is given back as soon as its cookie arrives, and a
// plugin that goes gives back what it still holds.
TEST_F(ScreenWakeLockPluginTest, LocksReleasedBeforeTheAnswerOrHeldAtTheEndAreGivenBack)
{
    auto plugin = std::make_unique<ScreenWakeLockPlugin>(bus.connect(QStringLiteral("client")));
    // No event loop runs between the two calls, so the answer cannot have been handled when the
    // lock is released.
    plugin->release(plugin->acquire(QStringLiteral("通话中")));
    EXPECT_EQ(plugin->heldCount(), 0);
    ASSERT_TRUE(test_wait::until([&] { return saver.uninhibited.size() == 1; }));
    ASSERT_EQ(saver.inhibitions.size(), 1);
    EXPECT_EQ(saver.uninhibited.front(), saver.inhibitions.front().cookie);

    // One lock granted and one still unanswered when the plugin goes.
    plugin->acquire(QStringLiteral("直播中"));
    ASSERT_TRUE(test_wait::until([&] { return saver.inhibitions.size() == 2; }));
    test_wait::drain();
    plugin->acquire(QStringLiteral("会议中"));
    // The third lock's answer is still due, so its cookie has to be given back although the plugin
    // is already gone. With the early release and the granted lock that makes three.
    plugin.reset();
    ASSERT_TRUE(test_wait::until([&] { return saver.uninhibited.size() == 3; }));
    QList<uint> cookies;
    for (const FakeScreenSaver::Inhibition &inhibition : saver.inhibitions)
        cookies << inhibition.cookie;
    // The order in which the last two come back is left open, so they are sorted. The other list
    // stays in the order granted, which relies on the fake handing out rising cookies.
    std::sort(saver.uninhibited.begin(), saver.uninhibited.end());
    EXPECT_EQ(saver.uninhibited, cookies);
}

// Callers get distinct, non-zero handles even without a bus, so they need no special case. Two
// acquires must log only one line.
TEST(ScreenWakeLockPluginWithoutBus, LogsOnceAndWorksOn)
{
    DebugLines log;
    ScreenWakeLockPlugin plugin(QDBusConnection(QStringLiteral("no-such-bus")));
    const auto first = plugin.acquire(QStringLiteral("通话中"));
    const auto second = plugin.acquire(QStringLiteral("通话中"));
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, second);
    plugin.release(first);
    plugin.release(second);
    EXPECT_EQ(plugin.heldCount(), 0);
    EXPECT_EQ(log.count(QStringLiteral("screen wake lock unavailable: no session bus")), 1);
}

// Without a screen saver on the bus the lock is refused with a log line; releasing it sends nothing.
TEST(ScreenWakeLockPluginWithoutScreenSaver, ARefusedLockIsReleasedQuietly)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.ok()) << "dbus-daemon did not start";
    DebugLines log;
    ScreenWakeLockPlugin plugin(bus.connect(QStringLiteral("client")));
    const auto handle = plugin.acquire(QStringLiteral("通话中"));
    // The refusal arrives as an answer over the bus, so the test waits for its log line. Only the
    // start is compared, as the rest of the line is not fixed here.
    ASSERT_TRUE(test_wait::until([&] {
        return std::any_of(log.lines.begin(), log.lines.end(), [](const QString &line) {
            return line.startsWith(QStringLiteral("screen wake lock refused:"));
        });
    }));
    plugin.release(handle);
    EXPECT_EQ(plugin.heldCount(), 0);
}

} // namespace

} // namespace screen_wake_lock_plugin_test
