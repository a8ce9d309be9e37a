#include "tests/message/receive_test_fixture.h"

#include <chrono>
#include <memory>

#include "app/im/global_web_socket_vm.h"
#include "app/im/im_client_platform.h"
#include "app/im/im_login_info.h"
#include "app/im/web_socket_manager.h"
#include "app/provider/user_info_vm.h"
#include "devservice/im_service.h"

namespace receive_link_test {

namespace {

using namespace receive_test;
using namespace std::chrono_literals;

// Frames that come over a real IM connection from the devservice reach the messaging core through the
// listener the login hands to the connection.
class ReceiveLinkTest : public ReceiveTest {
protected:
    void SetUp() override
    {
        ReceiveTest::SetUp();
        m_hadEndpoint = qEnvironmentVariableIsSet("TELVI_IM_ENDPOINT");
        m_savedEndpoint = qgetenv("TELVI_IM_ENDPOINT");
        qputenv("TELVI_IM_ENDPOINT", dev().imEndpoint().toUtf8());
        WebSocketManager::heartbeatPeriod = 60s;
        WebSocketManager::loginAcceptanceDelay = 1ms;
        WebSocketManager::closeGrace = 50ms;
        // Whatever the service's login checks become, this test's login is accepted.
        im().setLoginHandler([](int, const Json &) {
            return std::optional<QString>(QStringLiteral(R"({"code":0,"firstLoginTime":1})"));
        });
        manager = WebSocketManager::create(
            ImLoginInfo{ImClientPlatform::desktop.sessionIdFor(kMe), QStringLiteral("tok-me"), 0},
            std::make_shared<ChatMessageEventListener>());
        ASSERT_TRUE(test_wait::until([] { return GlobalWebSocketVm::instance().isConnected(); }));
        // The link's reloads (the conversation sync among them) settle before frames arrive.
        ASSERT_TRUE(test_wait::until([] { return !SessionVm::instance().isSyncRunning(); }));
        ASSERT_EQ(im().openConnections().size(), 1);
        connection = im().openConnections().front();
    }

    void TearDown() override
    {
        WebSocketManager::disconnectIfPresent();
        manager.reset();
        if (m_hadEndpoint)
            qputenv("TELVI_IM_ENDPOINT", m_savedEndpoint);
        else
            qunsetenv("TELVI_IM_ENDPOINT");
        ReceiveTest::TearDown();
    }

    ImService &im() { return dev().im(); }

    // Sends a frame that asks for an acknowledgement; true once the client acknowledged it (it has then
    // been handed to the listener).
    bool deliver(const QString &from, std::int64_t typeu, const QString &fp, const QString &dataContent)
    {
        im().sendData(connection, session(kMe), from, fp, typeu, true, dataContent);
        const bool acknowledged = test_wait::until([&] { return im().isAcknowledged(fp); });
        test_wait::drain();
        return acknowledged;
    }

    std::shared_ptr<WebSocketManager> manager;
    int connection = 0;

private:
    QByteArray m_savedEndpoint;
    bool m_hadEndpoint = false;
};

TEST_F(ReceiveLinkTest, AMessageDeliveredTwiceOverTheLinkArrivesOnceAndAForgedOneNotAtAll)
{
    const QString text = body(QStringLiteral("p1"), kMe, QStringLiteral("链路上的消息"));
    ASSERT_TRUE(deliver(session(QStringLiteral("p1")), 3, QStringLiteral("link-1"), text));
    ASSERT_TRUE(deliver(session(QStringLiteral("p1")), 3, QStringLiteral("link-1"), text));
    // Another user's session sending in p1's name.
    ASSERT_TRUE(deliver(session(QStringLiteral("p2")), 3, QStringLiteral("link-2"),
                        body(QStringLiteral("p1"), kMe, QStringLiteral("冒名"))));

    EXPECT_EQ(recordCount(QStringLiteral("p1")), 1);
    EXPECT_NE(chat().getMessageByFp(QStringLiteral("p1"), QStringLiteral("link-1")), nullptr);
    EXPECT_EQ(unread(QStringLiteral("p1")), 1);
    EXPECT_TRUE(test_wait::until([&] { return notifications() == 1; }));
}

TEST_F(ReceiveLinkTest, AKickOverTheLinkFromTheServiceSignsOutAndDropsTheLink)
{
    ASSERT_TRUE(deliver(session(QStringLiteral("p1")), 20, QStringLiteral("kick-1"), QString()));
    EXPECT_EQ(UserInfoVm::instance().currentUser().uid(), kMe);
    EXPECT_EQ(WebSocketManager::current(), manager);

    ASSERT_TRUE(deliver(kService, 20, QStringLiteral("kick-2"), QString()));
    EXPECT_TRUE(UserInfoVm::instance().currentUser().uid().isEmpty());
    EXPECT_EQ(WebSocketManager::current(), nullptr);
    EXPECT_FALSE(GlobalWebSocketVm::instance().isConnected());
    EXPECT_EQ(toastText(), QStringLiteral("后台踢下线了"));
}

} // namespace

} // namespace receive_link_test
