#include "tests/message/receive_test_fixture.h"

#include <QPointer>

#include "plugins/desktop_notification_plugin.h"
#include "tests/message/notice_dbus_server.h"
#include "tests/message/notice_private_bus.h"

namespace notice_markup_test {

namespace {

using namespace receive_test;

// A peer's message and name that would be a link and a remote image if a notification server read them as
// markup.
const QString kHostileText = QStringLiteral("<a href='x'>y</a><img src='http://127.0.0.1/p'>");
const QString kHostileName = QStringLiteral("<b>Peer</b> & <a href=\"x\">co</a>");

// Hands the notifications to the test's plugin while it lives. The process-wide notice keeps its service
// after the test; it keeps this, never the plugin with its connection to a bus that is gone by then.
class PluginForwarder : public NotificationService {
public:
    explicit PluginForwarder(DesktopNotificationPlugin *plugin) : m_plugin(plugin) {}

    QCoro::Task<Result> initialize(QString appName) override
    {
        if (!m_plugin)
            co_return Result::failure(QStringLiteral("plugin gone"));
        auto starting = m_plugin->initialize(std::move(appName));
        co_return co_await std::move(starting);
    }
    QCoro::Task<Result> show(qint64 id, Notification notification) override
    {
        if (!m_plugin)
            co_return Result::failure(QStringLiteral("plugin gone"));
        auto showing = m_plugin->show(id, std::move(notification));
        co_return co_await std::move(showing);
    }
    void close(qint64 id) override
    {
        if (m_plugin)
            m_plugin->close(id);
    }
    void closeAll() override
    {
        if (m_plugin)
            m_plugin->closeAll();
    }

private:
    QPointer<DesktopNotificationPlugin> m_plugin;
};

// A received message ends as a desktop notification on a freedesktop notification server on a private
// bus, one that reads bodies as markup or one that does not.
class NoticeMarkupTest : public ReceiveTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        ReceiveTest::SetUp();
        ASSERT_TRUE(bus.ok()) << "dbus-daemon did not start";
        // The parameter: the server reads bodies as markup, with links and images.
        server->capabilities = {QStringLiteral("body")};
        if (GetParam())
            server->capabilities << QStringLiteral("body-markup") << QStringLiteral("body-hyperlinks")
                                 << QStringLiteral("body-images");
        ASSERT_TRUE(
            serverBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &serverObject));
        ASSERT_TRUE(serverBus.registerService(QStringLiteral("org.freedesktop.Notifications")));
        fakes.registrar.registerService<NotificationService>(std::make_shared<PluginForwarder>(&plugin));
    }

    notice_test::PrivateBus bus;
    QDBusConnection serverBus = bus.connect(QStringLiteral("server"));
    QObject serverObject;
    FakeNotificationServer *server = new FakeNotificationServer(&serverObject);
    DesktopNotificationPlugin plugin{bus.connect(QStringLiteral("client"))};
};

TEST_P(NoticeMarkupTest, APeersTextAndNameShowLiterallyWithoutLinksOrImages)
{
    receive(3, session(QStringLiteral("p1")), body(QStringLiteral("p1"), kMe, kHostileText, 0, kHostileName),
            QStringLiteral("m-1"));
    ASSERT_TRUE(test_wait::until([&] { return !server->calls.isEmpty(); }));

    const FakeNotificationServer::Seen seen = server->seen(server->calls.front());
    EXPECT_FALSE(seen.malformed) << server->calls.front().body.toStdString();
    EXPECT_TRUE(seen.elements.isEmpty()) << seen.elements.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(seen.body, kHostileText);
    EXPECT_EQ(seen.summary, kHostileName);
}

INSTANTIATE_TEST_SUITE_P(Servers, NoticeMarkupTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? std::string("markup") : std::string("plain");
                         });

} // namespace

} // namespace notice_markup_test
