/*
 * Runs the desktop notification plugin on a private D-Bus bus against fake servers and compares
 * what the server receives with what the caller gets back. The fixture keeps separate connections
 * for server and plugin, so calls and signals between them travel over the bus and some results
 * have to be waited for. A test normally puts the server on the bus, initializes the plugin and
 * then shows notifications. Other tests start without a server and let NotificationNotice retry,
 * check the argument list alone, or destroy the plugin while a call is pending.
 */
#include "plugins/desktop_notification_plugin.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "app/im/notice/notification_notice.h"
#include "app/utils/app_clock.h"
#include "app/utils/ui_clock.h"
#include "tests/message/notice_dbus_server.h"
#include "tests/message/notice_fakes.h"
#include "tests/message/notice_private_bus.h"
#include "tests/support/foundations_task_runner.h"
#include "tests/support/wait_until.h"

namespace notice_dbus_test {

namespace {

using notice_test::DebugLines;
using notice_test::PrivateBus;
using Result = NotificationService::Result;

class DesktopNotificationPluginTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps gtest from running the test body, so no test goes on without
    // its bus.
    void SetUp() override { ASSERT_TRUE(bus.ok()) << "dbus-daemon did not start"; }

    // The server appears on the bus (it may be absent at first).
    void startServer()
    {
        // The object goes on the bus before the name is claimed, so a client that sees the name
        // also finds the object. Default registration exports adaptors, which is how the
        // FakeNotificationServer attached to serverObject gets the calls. A failed ASSERT leaves
        // this helper only.
        ASSERT_TRUE(
            serverBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &serverObject));
        ASSERT_TRUE(serverBus.registerService(QStringLiteral("org.freedesktop.Notifications")));
    }
    // Runs the show to its end and returns its result. The id is the app's own number; the server
    // answers with a different one.
    Result show(qint64 id, const QString &title, const QString &body = QStringLiteral("b"))
    {
        return foundations_test::run(plugin.show(id, {title, body}));
    }

    // The order of the members matters. Both connections come from bus, so it is declared first,
    // and as members are destroyed in reverse, the plugin goes before the server object and the
    // bus goes last.
    PrivateBus bus;
    QDBusConnection serverBus = bus.connect(QStringLiteral("server"));
    QObject serverObject;
    // Owned by serverObject as its QObject parent, so the fixture does not delete it.
    FakeNotificationServer *server = new FakeNotificationServer(&serverObject);
    DesktopNotificationPlugin plugin{bus.connect(QStringLiteral("client"))};
};

TEST_F(DesktopNotificationPluginTest, NotifiesAsTheAppWithoutActionsOrSound)
{
    startServer();
    const Result started = foundations_test::run(plugin.initialize(QStringLiteral("Telvi")));
    ASSERT_TRUE(started.ok) << started.error.toStdString();
    ASSERT_TRUE(show(1001, QStringLiteral("小林"), QStringLiteral("晚上一起吃饭")).ok);
    ASSERT_EQ(server->calls.size(), 1);
    const FakeNotificationServer::Call call = server->calls.front();
    EXPECT_EQ(call.appName, QStringLiteral("Telvi"));
    // In the notification protocol a replaces id of 0 asks for a new notification.
    EXPECT_EQ(call.replacesId, 0u);
    EXPECT_EQ(call.summary, QStringLiteral("小林"));
    EXPECT_EQ(call.body, QStringLiteral("晚上一起吃饭"));
    EXPECT_TRUE(call.actions.isEmpty());
    EXPECT_EQ(call.hints.value(QStringLiteral("suppress-sound")), QVariant(true));
    // -1 leaves the display time to the server.
    EXPECT_EQ(call.expireTimeout, -1);
}

// Follows the app's ids through the server's own numbering, which starts at 41. The shows for 7, 7
// and 8 are answered with 41, 41 and 42, and the show for 7 after the dismissal gets 43.
TEST_F(DesktopNotificationPluginTest, ANotificationUnderAShownIdReplacesIt)
{
    startServer();
    ASSERT_TRUE(foundations_test::run(plugin.initialize(QStringLiteral("Telvi"))).ok);
    QSignalSpy closed(&plugin, &NotificationService::closed);

    ASSERT_TRUE(show(7, QStringLiteral("a")).ok);
    ASSERT_TRUE(show(7, QStringLiteral("b")).ok);
    ASSERT_TRUE(show(8, QStringLiteral("c")).ok);
    ASSERT_EQ(server->calls.size(), 3);
    const uint first = server->calls[0].answered;
    EXPECT_EQ(server->calls[1].replacesId, first) << "same id: the shown one is replaced";
    EXPECT_EQ(server->calls[1].answered, first);
    EXPECT_EQ(server->calls[2].replacesId, 0u) << "a new id is a new notification";
    EXPECT_EQ(server->onScreen.size(), 2);

    // Once the user dismissed it, the id shows a new notification again.
    server->dismiss(first);
    // The dismissal reaches the plugin as a signal over the bus. Showing id 7 before it arrived
    // could still name the old number as the one to replace.
    ASSERT_TRUE(test_wait::forSpy(closed));
    // The plugin reports the app's id, not the server's number 41.
    EXPECT_EQ(closed.first().at(0).value<qint64>(), 7);
    ASSERT_TRUE(show(7, QStringLiteral("d")).ok);
    EXPECT_EQ(server->calls[3].replacesId, 0u);
    // Numbers 42 and 43 are on screen now; 41 went with the dismissal.
    EXPECT_EQ(server->onScreen.size(), 2);

    // close() asks the server to remove the one shown under the app's id.
    plugin.close(8);
    ASSERT_TRUE(test_wait::forSpy(closed, 2));
    EXPECT_EQ(closed.at(1).at(0).value<qint64>(), 8);
    // The server number behind the app's id 8 is 42, the answer to the third call.
    EXPECT_FALSE(server->onScreen.contains(server->calls[2].answered));
}

TEST_F(DesktopNotificationPluginTest, NoticeRetriesTheStartOnceTheServerIsThere)
{
    ui_clock::setManual(true);
    // A value shifted left by 10 is a multiple of 1024, so the fixed time lies at the very start
    // of a 1024 ms step and anything up to 1023 ms later falls into the same step.
    app_clock::fix(QDateTime::fromMSecsSinceEpoch(qint64(123'456) << 10));
    // The plugin is shared with the notice the way the registrar shares it.
    auto shared = std::shared_ptr<DesktopNotificationPlugin>(&plugin, [](DesktopNotificationPlugin *) {});
    // The shared pointer above has an empty deleter because the plugin is a member of the fixture;
    // a default deleter would try to free that member.
    NotificationNotice notice(shared);
    DebugLines debug;
    // No server owns the name yet. The send must end with a log line instead of hanging or
    // throwing.
    foundations_test::run(notice.send(QStringLiteral("early"), QStringLiteral("b")));
    ASSERT_EQ(debug.lines.size(), 1);
    EXPECT_TRUE(debug.lines.front().startsWith(QStringLiteral("Local notification failed (")))
        << debug.lines.front().toStdString();
    EXPECT_TRUE(server->calls.isEmpty());
    EXPECT_EQ(foundations_test::run(plugin.show(1, {QStringLiteral("x"), QString()})).ok, false)
        << "nothing is shown by a service that never started";

    startServer();
    // The test itself never calls initialize here, so the start that makes this notification
    // appear comes from the notice.
    foundations_test::run(notice.send(QStringLiteral("later"), QStringLiteral("b")));
    ASSERT_EQ(server->calls.size(), 1);
    EXPECT_EQ(server->calls.front().summary, QStringLiteral("later"));
    EXPECT_EQ(debug.lines.size(), 1) << "the retried start worked without a further line";

    // Still within the same 1024 ms step: the second one replaces the first on screen.
    ui_clock::advance(std::chrono::milliseconds(500));
    foundations_test::run(notice.send(QStringLiteral("again"), QStringLiteral("b")));
    ASSERT_EQ(server->calls.size(), 2);
    // Both sends got the same id from the notice, so the plugin names the first notification's
    // server number and one notification stays on screen.
    EXPECT_EQ(server->calls[1].replacesId, server->calls[0].answered);
    EXPECT_EQ(server->onScreen.size(), 1);
}

TEST(DesktopNotificationPluginForm, NotifyArgumentsFollowTheServerInterface)
{
    const QList<QVariant> args = DesktopNotificationPlugin::notifyArguments(
        QStringLiteral("Telvi"), 5, {QStringLiteral("t"), QStringLiteral("b")}, false);
    ASSERT_EQ(args.size(), 8);
    EXPECT_EQ(args[0].toString(), QStringLiteral("Telvi"));
    // Qt builds the D-Bus signature from the type of each QVariant. An int in this place would be
    // sent as i where Notify expects u, so the type is checked as well as the value.
    EXPECT_EQ(args[1].userType(), QMetaType::UInt);
    EXPECT_EQ(args[1].toUInt(), 5u);
    EXPECT_EQ(args[2].toString(), QString());
    EXPECT_EQ(args[5].toStringList(), QStringList());
    EXPECT_EQ(args[6].toMap().value(QStringLiteral("suppress-sound")), QVariant(true));
    EXPECT_EQ(args[7].userType(), QMetaType::Int);
}

// Message texts are plain: a server that reads bodies as markup gets them escaped, one that does not gets
// them as they are; either way the user reads the text itself, with nothing in it acting as markup.
TEST_F(DesktopNotificationPluginTest, BodiesReadAsPlainTextWhateverTheServerDoesWithMarkup)
{
    struct Case {
        const char *name;
        QStringList capabilities;
    };
    const Case cases[] = {
        {"plain server", {QStringLiteral("body")}},
        {"markup server", {QStringLiteral("body"), QStringLiteral("body-markup")}},
        {"markup server with links and images",
         {QStringLiteral("body-markup"), QStringLiteral("body-hyperlinks"), QStringLiteral("body-images")}},
    };
    // The texts cover markup, bare special characters, line breaks and plain text. The &amp; in
    // the second one must be escaped once more, to &amp;amp;, or a markup server would show a lone
    // ampersand.
    const QString texts[] = {
        QStringLiteral("<a href='x'>y</a><img src='http://127.0.0.1/p'>"),
        QStringLiteral("1 < 2 && 3 > 2 \"quoted\" 'single' &amp; stays"),
        QStringLiteral("<b>bold</b>\n<i>second line</i>"),
        QStringLiteral("晚上一起吃饭"),
    };
    startServer();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Has to be set before the client below is initialized, since a running client would keep
        // to the earlier answer.
        server->capabilities = c.capabilities;
        // The capabilities are asked when the service starts.
        DesktopNotificationPlugin client(
            bus.connect(QStringLiteral("client-") + QString::fromLatin1(c.name)));
        ASSERT_TRUE(foundations_test::run(client.initialize(QStringLiteral("Telvi"))).ok);
        for (const QString &text : texts) {
            SCOPED_TRACE(text.toStdString());
            server->calls.clear();
            ASSERT_TRUE(foundations_test::run(client.show(1, {text, text})).ok);
            ASSERT_EQ(server->calls.size(), 1);
            const FakeNotificationServer::Seen seen = server->seen(server->calls.front());
            // An unescaped && is not well-formed XML, so a missed escape in the second text shows
            // up here.
            EXPECT_FALSE(seen.malformed) << server->calls.front().body.toStdString();
            // Unescaped but well-formed tags would parse without an error; they are caught as
            // elements instead.
            EXPECT_TRUE(seen.elements.isEmpty()) << seen.elements.join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(seen.body, text);
            // The summary is plain text on every server, so escaping it would put visible entities
            // on screen.
            EXPECT_EQ(seen.summary, text);
        }
    }
}

// A server that does not tell whether it reads markup is taken to read it: the body is escaped.
TEST_F(DesktopNotificationPluginTest, ABodyForAServerThatDoesNotTellItsCapabilitiesIsEscaped)
{
    // Takes the place of the fixture's server on the same path and name, which is why startServer
    // is not called in this test.
    QObject serverWithoutCapabilities;
    auto *bare = new ServerWithoutCapabilities(&serverWithoutCapabilities);
    ASSERT_TRUE(serverBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"),
                                         &serverWithoutCapabilities));
    ASSERT_TRUE(serverBus.registerService(QStringLiteral("org.freedesktop.Notifications")));
    ASSERT_TRUE(foundations_test::run(plugin.initialize(QStringLiteral("Telvi"))).ok);
    const QString text = QStringLiteral("<a href='x'>y</a> & <img src='http://127.0.0.1/p'>");
    ASSERT_TRUE(show(1, text, text).ok);
    ASSERT_EQ(bare->bodies.size(), 1);
    // The angle brackets and the ampersand are replaced, while the quotes stay as they are, since
    // XML text does not need them escaped.
    EXPECT_EQ(bare->bodies.front(),
              QStringLiteral("&lt;a href='x'&gt;y&lt;/a&gt; &amp; &lt;img src='http://127.0.0.1/p'&gt;"));
    EXPECT_EQ(bare->summaries.front(), text);
}

// A call the server never answers does not outlive the plugin: destroying the plugin ends the waiting
// show with a failure, instead of leaving it (and the notice waiting on it) suspended for good with the call
// and, through it, the bus connection.
TEST(DesktopNotificationPluginLifetime, AShowNeverAnsweredEndsWhenThePluginGoes)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.ok()) << "dbus-daemon did not start";
    QDBusConnection serverBus = bus.connect(QStringLiteral("server"));
    UnansweringNotificationServer server;
    ASSERT_TRUE(serverBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                         QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serverBus.registerService(QStringLiteral("org.freedesktop.Notifications")));
    auto plugin = std::make_unique<DesktopNotificationPlugin>(bus.connect(QStringLiteral("client")));
    ASSERT_TRUE(foundations_test::run(plugin->initialize(QStringLiteral("Telvi"))).ok);

    // The show is started without waiting for it, and its result lands in this shared outcome when
    // it ends. Running it to completion, as the other tests do, would wait for a reply that never
    // comes.
    auto shown = std::make_shared<foundations_test::TaskOutcome<Result>>();
    auto showing =
        foundations_test::captureTask(plugin->show(1, {QStringLiteral("t"), QStringLiteral("b")}), shown);
    // The call must have reached the server before the plugin goes; otherwise the test would not
    // cover a reply that is still outstanding.
    ASSERT_TRUE(test_wait::until([&] { return server.unanswered == 1; }));
    // Lets anything still queued be delivered, so that the unfinished state checked next is a real
    // wait and not just a late reply.
    test_wait::drain();
    ASSERT_FALSE(shown->done) << "the server has not answered";

    plugin.reset();
    // Nothing turns the event loop between the reset and this check, so the show has to end during
    // the plugin's destruction.
    ASSERT_TRUE(shown->done) << "the plugin's end ends the wait at once";
    ASSERT_TRUE(shown->value.has_value());
    EXPECT_FALSE(shown->value->ok);
}

} // namespace

} // namespace notice_dbus_test
