#include "tests/message/receive_test_fixture.h"

#include <chrono>
#include <memory>

#include "app/im/global_web_socket_vm.h"
#include "app/im/im_client_platform.h"
#include "app/im/im_login_info.h"
#include "app/im/web_socket_manager.h"
#include "app/provider/user_info_vm.h"
#include "app/utils/ui_clock.h"
#include "devservice/conversation_endpoints.h"
#include "devservice/im_service.h"
#include "l10n/s.h"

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
    EXPECT_NE(chat().getMessageByFp(QStringLiteral("p1"), 0, QStringLiteral("link-1")), nullptr);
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
    EXPECT_EQ(toastText(), S::current()->kicked_by_admin());
}

TEST_F(ReceiveLinkTest, AChatOnScreenStaysReadAcrossALinkCutAndTheServiceIsToldAgain)
{
    WebSocketManager::reconnectDelay = 1ms; // put back by the process reset between tests
    // A friend and a group with one id; the friend's chat is on screen.
    const QString id = QStringLiteral("p1");
    ChatVM::Attachment shown = openChat(id, 0);
    for (int i = 1; i <= 5; ++i) {
        ASSERT_TRUE(deliver(session(id), 3, QStringLiteral("read-%1").arg(i),
                            body(id, kMe, QStringLiteral("看过的消息 %1").arg(i))));
    }
    ASSERT_EQ(recordCount(id), 5);
    EXPECT_EQ(unread(id, 0), 0);
    EXPECT_EQ(sessions().totalFlagNum(), 0);

    ConversationEndpoints &service = ConversationEndpoints::of(dev());
    dev().clearRequests();
    for (int cut = 1; cut <= 2; ++cut) {
        SCOPED_TRACE(cut);
        // The service counts all five unread (its count is cleared only when a chat opens), and the group
        // with the same id holds three unread of its own.
        service.putConversation(
            kMe, Json{{"chatType", 0}, {"id", "p1"}, {"unreadEntries", 5}, {"msgTime2", 2000}});
        service.putConversation(
            kMe, Json{{"chatType", 2}, {"id", "p1"}, {"unreadEntries", 3}, {"msgTime2", 1000}});
        im().abortAll();
        ASSERT_TRUE(test_wait::until([] { return !GlobalWebSocketVm::instance().isConnected(); }));
        ASSERT_TRUE(test_wait::until([] { return GlobalWebSocketVm::instance().isConnected(); }, 10000));
        ASSERT_TRUE(test_wait::until([&] {
            ui_clock::advance(20ms); // the conversation cache's write-behind runs on the UI clock
            return !sessions().isSyncRunning() && unread(id, 2) == 3 &&
                   json_util::integer(*service.conversation(kMe, id, 0), "unreadEntries") == 0;
        })) << "shown "
            << unread(id, 0) << "/" << unread(id, 2) << ", the service's "
            << json_util::integer(*service.conversation(kMe, id, 0), "unreadEntries");
        EXPECT_EQ(unread(id, 0), 0);
        EXPECT_EQ(unread(id, 2), 3);
        EXPECT_EQ(sessions().totalFlagNum(), 3);
        // The group's count on the service is untouched.
        EXPECT_EQ(json_util::integer(*service.conversation(kMe, id, 2), "unreadEntries"), 3);
    }
    for (const auto &request :
         dev().requestsFor(QStringLiteral("io-im/api/cloudMessagesRecord/clearNotReadCloudMsgNum")))
        EXPECT_EQ(json_util::integer(*request.json, "chatType"), 0);
}

} // namespace

} // namespace receive_link_test
