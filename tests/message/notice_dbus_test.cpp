#include "plugins/desktop_notification_plugin.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "app/im/notice/notification_notice.h"
#include "app/utils/app_clock.h"
#include "app/utils/ui_clock.h"
#include "tests/message/notice_dbus_server.h"
#include "tests/message/notice_fakes.h"
#include "tests/support/foundations_task_runner.h"
#include "tests/support/wait_until.h"

namespace notice_dbus_test {

namespace {

using notice_test::DebugLines;
using Result = NotificationService::Result;

// A session bus of this test's own, listening in its temporary folder; the desktop's bus (if any) is never
// touched.
class PrivateBus {
public:
    PrivateBus()
    {
        // A configuration of its own: no service files, so no notification server installed on this
        // machine can be started on this bus in place of the test's.
        const QDir folder(QString::fromLocal8Bit(qgetenv("TMPDIR")));
        const QString config = folder.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(
                QStringLiteral(
                    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                    "<busconfig>\n<type>session</type>\n<listen>unix:path=%1</listen>\n"
                    "<auth>EXTERNAL</auth>\n<policy context=\"default\">\n"
                    "<allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                    "<allow eavesdrop=\"true\"/>\n<allow own=\"*\"/>\n</policy>\n</busconfig>\n")
                    .arg(folder.filePath(QStringLiteral("bus")))
                    .toUtf8());
            file.close();
        }
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                        QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        test_wait::until(
            [this] { return m_daemon.state() == QProcess::NotRunning || m_daemon.canReadLine(); });
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        static int serial = 0;
        m_prefix = QStringLiteral("notice-bus-%1-").arg(++serial);
    }
    ~PrivateBus()
    {
        for (const QString &name : m_names)
            QDBusConnection::disconnectFromBus(name);
        m_daemon.kill();
        test_wait::until([this] { return m_daemon.state() == QProcess::NotRunning; });
    }
    bool ok() const { return !m_address.isEmpty(); }
    QDBusConnection connect(const QString &side)
    {
        m_names << m_prefix + side;
        return QDBusConnection::connectToBus(m_address, m_names.last());
    }

private:
    QProcess m_daemon;
    QString m_address;
    QString m_prefix;
    QStringList m_names;
};

class DesktopNotificationPluginTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bus.ok()) << "dbus-daemon did not start"; }

    // The server appears on the bus (it may be absent at first).
    void startServer()
    {
        ASSERT_TRUE(
            serverBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &serverObject));
        ASSERT_TRUE(serverBus.registerService(QStringLiteral("org.freedesktop.Notifications")));
    }
    Result show(qint64 id, const QString &title, const QString &body = QStringLiteral("b"))
    {
        return foundations_test::run(plugin.show(id, {title, body}));
    }

    PrivateBus bus;
    QDBusConnection serverBus = bus.connect(QStringLiteral("server"));
    QObject serverObject;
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
    EXPECT_EQ(call.replacesId, 0u);
    EXPECT_EQ(call.summary, QStringLiteral("小林"));
    EXPECT_EQ(call.body, QStringLiteral("晚上一起吃饭"));
    EXPECT_TRUE(call.actions.isEmpty());
    EXPECT_EQ(call.hints.value(QStringLiteral("suppress-sound")), QVariant(true));
    EXPECT_EQ(call.expireTimeout, -1);
}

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
    ASSERT_TRUE(test_wait::forSpy(closed));
    EXPECT_EQ(closed.first().at(0).value<qint64>(), 7);
    ASSERT_TRUE(show(7, QStringLiteral("d")).ok);
    EXPECT_EQ(server->calls[3].replacesId, 0u);
    EXPECT_EQ(server->onScreen.size(), 2);

    // close() asks the server to remove the one shown under the app's id.
    plugin.close(8);
    ASSERT_TRUE(test_wait::forSpy(closed, 2));
    EXPECT_EQ(closed.at(1).at(0).value<qint64>(), 8);
    EXPECT_FALSE(server->onScreen.contains(server->calls[2].answered));
}

TEST_F(DesktopNotificationPluginTest, NoticeRetriesTheStartOnceTheServerIsThere)
{
    ui_clock::setManual(true);
    app_clock::fix(QDateTime::fromMSecsSinceEpoch(qint64(123'456) << 10));
    // The plugin is shared with the notice the way the registrar shares it.
    auto shared = std::shared_ptr<DesktopNotificationPlugin>(&plugin, [](DesktopNotificationPlugin *) {});
    NotificationNotice notice(shared);
    DebugLines debug;
    foundations_test::run(notice.send(QStringLiteral("early"), QStringLiteral("b")));
    ASSERT_EQ(debug.lines.size(), 1);
    EXPECT_TRUE(debug.lines.front().startsWith(QStringLiteral("Local notification failed (")))
        << debug.lines.front().toStdString();
    EXPECT_TRUE(server->calls.isEmpty());
    EXPECT_EQ(foundations_test::run(plugin.show(1, {QStringLiteral("x"), QString()})).ok, false)
        << "nothing is shown by a service that never started";

    startServer();
    foundations_test::run(notice.send(QStringLiteral("later"), QStringLiteral("b")));
    ASSERT_EQ(server->calls.size(), 1);
    EXPECT_EQ(server->calls.front().summary, QStringLiteral("later"));
    EXPECT_EQ(debug.lines.size(), 1) << "the retried start worked without a further line";

    // Still within the same 1024 ms step: the second one replaces the first on screen.
    ui_clock::advance(std::chrono::milliseconds(500));
    foundations_test::run(notice.send(QStringLiteral("again"), QStringLiteral("b")));
    ASSERT_EQ(server->calls.size(), 2);
    EXPECT_EQ(server->calls[1].replacesId, server->calls[0].answered);
    EXPECT_EQ(server->onScreen.size(), 1);
}

TEST(DesktopNotificationPluginForm, NotifyArgumentsFollowTheServerInterface)
{
    const QList<QVariant> args = DesktopNotificationPlugin::notifyArguments(
        QStringLiteral("Telvi"), 5, {QStringLiteral("t"), QStringLiteral("b")});
    ASSERT_EQ(args.size(), 8);
    EXPECT_EQ(args[0].toString(), QStringLiteral("Telvi"));
    EXPECT_EQ(args[1].userType(), QMetaType::UInt);
    EXPECT_EQ(args[1].toUInt(), 5u);
    EXPECT_EQ(args[2].toString(), QString());
    EXPECT_EQ(args[5].toStringList(), QStringList());
    EXPECT_EQ(args[6].toMap().value(QStringLiteral("suppress-sound")), QVariant(true));
    EXPECT_EQ(args[7].userType(), QMetaType::Int);
}

} // namespace

} // namespace notice_dbus_test
