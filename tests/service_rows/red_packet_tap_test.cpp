// A tap on a red packet, against the devservice: the local mark, the status query and the page it opens.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWidget>

#include "app/api/api_red.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/entity/chat_record.h"
#include "app/views/chat/red/red_packet_detail_view.h"
#include "app/views/chat/red/red_packet_tap.h"
#include "app/views/chat/red/send_red_bean.h"
#include "devservice/red_notice_endpoints.h"
#include "tests/chat/qstring_printer.h"
#include "tests/support/http_test_support.h"
#include "tests/support/wait_until.h"

namespace red_packet_tap_test {

using red_packet_tap::Outcome;

namespace {

// Runs a tap on a red packet from the record to the page it would open, with the local devservice
// answering the status query. The fixture swaps the two page openers for recorders, so the tests
// can compare the outcome, the page chosen and its arguments with the requests that were sent. A
// packet of one's own in a one-to-one chat is settled locally; a group packet depends on the
// service's answer. The list's copy of a message lives in the shared ChatVM, which is cleared
// after each test.
const QString kStatusPath = QStringLiteral("io-user/api/redEnvelope/queryRedStatus");

ChatRecord packet(const QString &body, const QString &sender, std::int64_t chatType, const QString &fp)
{
    ChatRecord r;
    r.msgType = 12;
    r.text = body;
    r.senderId = sender;
    // One's own records carry no display name, so the tap has to take the name from the packet's
    // body.
    r.senderDisplayName = sender == QLatin1String("me") ? QString() : QStringLiteral("小李");
    r.chatType = chatType;
    r.fingerPrintOfProtocal = fp;
    // The group id is set for chat type 2; in a one-to-one chat it stays unset.
    if (chatType == 2)
        r.gId = QStringLiteral("g1");
    return r;
}

class RedPacketTapTest : public HttpTestBase {
protected:
    void TearDown() override
    {
        // ChatVM is one shared instance, so messages added here would otherwise still be there in
        // the next test.
        ChatVM::instance().clearAll();
        HttpTestBase::TearDown();
    }

    // Runs the tap to its end and answers what it opened (with the arguments).
    Outcome run(const ChatRecord &record, const QString &conversation = QStringLiteral("peer"))
    {
        // The list describes the latest run, so a test with several taps sees just the pages of
        // the last one.
        opened.clear();
        red_packet_tap::Openers openers;
        openers.detail = [this](QWidget *, const RedPacketArguments &a) { opened.push_back({"detail", a}); };
        openers.grab = [this](QWidget *, const RedPacketArguments &a) { opened.push_back({"grab", a}); };
        // Stays empty until the tap has finished, which tells a tap that is still running from one
        // that ended with none.
        std::optional<Outcome> result;
        // The lambda has a name because a coroutine reaches its captures through the lambda
        // object. A temporary would be gone by the time the tap resumes.
        auto task = [&]() -> QCoro::Task<void> {
            result =
                co_await red_packet_tap::tap(QPointer<QWidget>(&context), record, conversation,
                                             int(record.chatType.value_or(0)), QStringLiteral("me"), openers);
        };
        auto running = task();
        EXPECT_TRUE(test_wait::until([&] { return result.has_value(); }));
        // If the wait timed out, the failure is already recorded and none stands in as the
        // outcome.
        return result.value_or(Outcome::none);
    }

    QWidget context;
    std::vector<std::pair<QString, RedPacketArguments>> opened;
};

} // namespace

TEST_F(RedPacketTapTest, OwnPacketInAOneToOneChatOpensTheDetailWithoutARequest)
{
    const ChatRecord own = packet(QStringLiteral(R"({"id":"r1","srcUid":"me","srcName":"我"})"),
                                  QStringLiteral("me"), 0, QStringLiteral("fp1"));
    EXPECT_EQ(run(own), Outcome::detail);
    EXPECT_TRUE(dev().requestsFor(kStatusPath).isEmpty());
    ASSERT_EQ(opened.size(), 1u);
    // The avatar argument holds the sender's user id, not the address of a picture.
    EXPECT_EQ(opened[0].second.avatar, QStringLiteral("me"));
    // No display name on the record: the packet's sender name.
    EXPECT_EQ(opened[0].second.name, QStringLiteral("我"));
    EXPECT_EQ(opened[0].second.id, QStringLiteral("r1"));
}

TEST_F(RedPacketTapTest, GroupPacketAsksWithIdAndUidThenFollowsTheStatus)
{
    struct Case {
        const char *name;
        Json data;
        bool enciphered;
        Outcome outcome;
        const char *status;
    };
    // Both "received" and "receive" are understood, and true in either leads to the detail page. A
    // status may come as the number 2 or the string "3" and ends up as text. If the answer has no
    // status, or is no object, the "1" from the packet's body stays.
    const std::vector<Case> cases = {
        {"received", Json{{"received", true}}, false, Outcome::detail, nullptr},
        {"receive false", Json{{"receive", false}, {"status", 2}}, false, Outcome::grab, "2"},
        {"enciphered, claimed", Json{{"receive", true}, {"status", "3"}}, true, Outcome::detail, "3"},
        {"no object", Json("nothing"), false, Outcome::grab, nullptr},
    };
    int n = 0;
    for (const Case &c : cases) {
        // Each case gets its own id, so an answer set for an earlier case cannot be picked up by a
        // later one.
        const QString id = QStringLiteral("g-r%1").arg(++n);
        RedNoticeEndpoints::of(dev()).setRedStatus(id, c.data, c.enciphered);
        // Own packet, but in a group: the service decides.
        const ChatRecord r = packet(QStringLiteral(R"({"id":"%1","srcUid":"me","status":"1"})").arg(id),
                                    QStringLiteral("me"), 2, id);
        // Makes the count of one below refer to this case alone.
        dev().clearRequests();
        EXPECT_EQ(run(r, QStringLiteral("g1")), c.outcome) << c.name;
        const QList<DevService::Request> sent = dev().requestsFor(kStatusPath);
        ASSERT_EQ(sent.size(), 1) << c.name;
        EXPECT_EQ(sent[0].query.queryItemValue(QStringLiteral("id")), id) << c.name;
        EXPECT_EQ(sent[0].query.queryItemValue(QStringLiteral("uid")), QStringLiteral("me")) << c.name;
        ASSERT_EQ(opened.size(), 1u) << c.name;
        const RedPacketArguments &a = opened[0].second;
        EXPECT_EQ(opened[0].first, c.outcome == Outcome::detail ? "detail" : "grab") << c.name;
        EXPECT_EQ(a.model->status, c.status ? QString::fromLatin1(c.status) : QStringLiteral("1")) << c.name;
        // The grab dialog gets no id; the detail page does.
        EXPECT_EQ(a.id.has_value(), c.outcome == Outcome::detail) << c.name;
    }
}

TEST_F(RedPacketTapTest, NoIdOrAFailedQueryOpensNothing)
{
    // Without an id there is nothing to ask about, so the tap ends before any request.
    EXPECT_EQ(run(packet(QStringLiteral(R"({"title":"x"})"), QStringLiteral("peer"), 0, QStringLiteral("a"))),
              Outcome::none);
    EXPECT_TRUE(dev().requestsFor(kStatusPath).isEmpty());
    RedNoticeEndpoints::of(dev()).setRedStatusFailure(QStringLiteral("bad"), 10001);
    EXPECT_EQ(run(packet(QStringLiteral(R"({"id":"bad"})"), QStringLiteral("peer"), 0, QStringLiteral("b"))),
              Outcome::none);
    // Just one request in total: the one for the packet that has an id. The failed query was sent,
    // but it opens no page.
    EXPECT_EQ(dev().requestsFor(kStatusPath).size(), 1);
    EXPECT_TRUE(opened.empty());
}

TEST_F(RedPacketTapTest, FirstTapMarksTheListsCopyOnly)
{
    ChatVM &vm = ChatVM::instance();
    const QString body = QStringLiteral(R"({"id":"r9","srcUid":"peer","price":"1.00","isClick":false})");
    vm.addMessage(packet(body, QStringLiteral("peer"), 0, QStringLiteral("fp9")), QStringLiteral("peer"), 0);
    // The spy starts after the message is added, so adding it cannot count as a change.
    QSignalSpy changed(&vm, &ChatVM::recordChanged);
    dev().clearRequests();
    // Taps a second record built from the same values. The list's copy is found by its
    // fingerprint, not by being the same object.
    run(packet(body, QStringLiteral("peer"), 0, QStringLiteral("fp9")));
    ASSERT_EQ(changed.size(), 1);
    // Compared as literal text, so the order of the keys counts too: "receive" is added ahead of
    // "isClick", and the other fields keep their places.
    EXPECT_EQ(vm.getMessageByFp(QStringLiteral("peer"), 0, QStringLiteral("fp9"))->text,
              QStringLiteral(R"({"id":"r9","srcUid":"peer","price":"1.00","receive":true,"isClick":true})"));
    // Only the status query left: nothing stored or sent about the mark.
    for (const DevService::Request &r : dev().requests())
        EXPECT_EQ(r.path, kStatusPath);
    // Absent or true marks are left alone.
    changed.clear();
    const QString marked = QStringLiteral(R"({"id":"r10","isClick":true})");
    vm.addMessage(packet(marked, QStringLiteral("peer"), 0, QStringLiteral("fp10")), QStringLiteral("peer"),
                  0);
    run(packet(marked, QStringLiteral("peer"), 0, QStringLiteral("fp10")));
    // This body has no isClick at all, and its message was not added to the list either.
    run(packet(QStringLiteral(R"({"id":"r11"})"), QStringLiteral("peer"), 0, QStringLiteral("fp11")));
    EXPECT_EQ(changed.size(), 0);
}

TEST_F(RedPacketTapTest, PayingOperationsAnswerLocally)
{
    dev().clearRequests();
    std::vector<BaseResponse> answers;
    auto task = [&]() -> QCoro::Task<void> {
        answers.push_back(
            co_await ApiRed::instance().redEnvelopeAdd("1", "g1", "", "3", "123456", "9.00", "hi", "2"));
        // Starts after the first answer has come, so the answers stand in the order of the calls.
        answers.push_back(co_await ApiRed::instance().redEnvelopeGrab("r1", "me"));
    };
    auto running = task();
    ASSERT_TRUE(test_wait::until([&] { return answers.size() == 2; }));
    for (const BaseResponse &r : answers) {
        // Both calls give the same refusal, with a message that sends the user to the phone app to
        // pay.
        EXPECT_EQ(r.status, 403);
        EXPECT_EQ(r.msg, QStringLiteral("请在App端支付购买"));
        EXPECT_FALSE(r.isSuccess());
    }
    // Gives a request that was started but not yet sent the chance to show up before the list is
    // checked.
    test_wait::drain();
    EXPECT_TRUE(dev().requests().isEmpty());
}

} // namespace red_packet_tap_test
