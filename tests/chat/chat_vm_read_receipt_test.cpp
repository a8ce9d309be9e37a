/*
 * Sends read receipts from ChatVM over a real WebSocketManager connection to the devservice and
 * inspects the frames that arrive there. The test first shows that nothing is sent without a
 * connection, then connects, waits for the login frame and sends one receipt for a user and one
 * for a group.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/im/im_client_platform.h"
#include "app/im/im_login_info.h"
#include "app/im/notice/chat_message_event_listener.h"
#include "app/im/protocol.h"
#include "app/im/web_socket_manager.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/message_help.h"
#include "devservice/im_service.h"
#include "tests/support/http_test_support.h"

namespace chat_vm_read_receipt_test {

class ChatVmReadReceiptTest : public HttpTestBase {
protected:
    void TearDown() override
    {
        // The connection is closed and pending events are run before the base class takes down
        // what the connection talks to.
        WebSocketManager::disconnectIfPresent();
        test_wait::drain();
        HttpTestBase::TearDown();
    }
};

TEST_F(ChatVmReadReceiptTest, AReceiptIsOneFrameToTheServiceNamingTheOpenConversation)
{
    signIn(QStringLiteral("u1"));
    ChatVM &vm = ChatVM::instance();
    vm.setTargetId(QStringLiteral("p1"), 0);
    EXPECT_FALSE(vm.sendReadMessage(0)); // no IM connection: nothing leaves

    WebSocketManager::create(
        ImLoginInfo{ImClientPlatform::desktop.sessionIdFor(QStringLiteral("u1")), QStringLiteral("tok"), 0},
        std::make_shared<ChatMessageEventListener>());
    ImService &im = dev().im();
    // The receipts below need the link up, and the login frame's arrival at the service shows that
    // it is.
    ASSERT_TRUE(test_wait::until([&] { return !im.framesOfType(Protocol::kLogin).isEmpty(); }));

    struct Case {
        const char *target;
        int chatType;
        const char *body;
    };
    // Both id fields are present in either body; the one that does not apply is an empty string.
    const Case cases[] = {
        {"p1", 0, R"({"groupId":"","fromUid":"u1","toUid":"p1"})"},
        {"g1", 2, R"({"groupId":"g1","fromUid":"u1","toUid":""})"},
    };
    QStringList fingerprints;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        vm.setTargetId(QString::fromUtf8(c.target), c.chatType);
        // Frames pile up in the service, so a receipt is recognised by the count growing by
        // exactly one.
        const qsizetype before = im.framesOfType(Protocol::kData).size();
        EXPECT_TRUE(vm.sendReadMessage(c.chatType));
        ASSERT_TRUE(test_wait::until([&] { return im.framesOfType(Protocol::kData).size() == before + 1; }));
        const Protocol frame = *im.framesOfType(Protocol::kData).last().frame;
        EXPECT_EQ(frame.typeu, MessageHelp::kReadReceiptTypeu);
        EXPECT_EQ(frame.to, QStringLiteral("0"));
        EXPECT_EQ(frame.from, ImClientPlatform::desktop.sessionIdFor(QStringLiteral("u1")));
        EXPECT_EQ(frame.dataContent, QString::fromUtf8(c.body));
        EXPECT_EQ(frame.QoS, false);
        ASSERT_TRUE(frame.fp.has_value());
        EXPECT_EQ(frame.fp->size(), 36);
        // Two receipts must not share a fingerprint.
        EXPECT_FALSE(fingerprints.contains(*frame.fp));
        fingerprints << *frame.fp;
    }
}

} // namespace chat_vm_read_receipt_test
