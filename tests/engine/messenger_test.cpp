/*
 * Runs raw byte messages and encoded method calls through a Qt event loop and checks when handlers
 * and replies fire. A send only queues work, so most tests send, spin waitUntil until a reply
 * callback has written to a captured local, and then check that local. Where something must not
 * happen, drainEvents gives queued work a few turns to show up first. The method channel tests
 * stack two channel objects with one name on a single messenger, which makes them the two ends of
 * a conversation. The callbacks capture test locals by reference, so queued work must run or be
 * dropped before those locals go away.
 */
#include <gtest/gtest.h>

#include <QPointer>

#include <memory>

#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "engine/standard_method_codec.h"
#include "tests/support/wait_until.h"

namespace messenger_test {

TEST(EngineMessenger, DeliversOnALaterTurnAndRepliesOnce)
{
    BinaryMessenger messenger;
    int handled = 0;
    messenger.setMessageHandler("echo", [&](const QByteArray &message, BinaryReply reply) {
        ++handled;
        reply(message + "+1");
        reply("second answer"); // ignored
    });

    std::vector<QByteArray> replies;
    messenger.send("echo", "ping", [&](const QByteArray &reply) { replies.push_back(reply); });
    EXPECT_EQ(handled, 0) << "delivery must not happen inside send()";
    ASSERT_TRUE(waitUntil([&] { return !replies.empty(); }));
    // waitUntil stops at the first reply, so a wrongly accepted second answer could still be
    // queued. These extra turns let it arrive before the counts are checked.
    drainEvents();
    EXPECT_EQ(handled, 1);
    // Asserted rather than expected, because replies[0] below would be out of range on an empty
    // vector.
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], QByteArray("ping+1"));
}

TEST(EngineMessenger, WithoutHandlerTheReplyIsEmpty)
{
    BinaryMessenger messenger;
    bool replied = false;
    // Starts non-empty so that an empty reply can be told from a callback that never wrote to it.
    QByteArray answer("unset");
    messenger.send("nobody", "x", [&](const QByteArray &reply) {
        replied = true;
        answer = reply;
    });
    ASSERT_TRUE(waitUntil([&] { return replied; }));
    EXPECT_TRUE(answer.isEmpty());

    // A handler removed before delivery is gone for messages already on their way.
    messenger.setMessageHandler("late", [](const QByteArray &, BinaryReply reply) { reply("handled"); });
    // Without this reset the next wait would return at once on the flag left by the first send.
    replied = false;
    messenger.send("late", "x", [&](const QByteArray &reply) {
        replied = true;
        answer = reply;
    });
    // No event loop turn has run since the send, so the message is still queued when its handler
    // goes away.
    messenger.setMessageHandler("late", nullptr);
    EXPECT_FALSE(messenger.hasHandler("late"));
    ASSERT_TRUE(waitUntil([&] { return replied; }));
    EXPECT_TRUE(answer.isEmpty());
}

TEST(EngineMessenger, HandlerMayReplaceItselfAndAnswerLater)
{
    BinaryMessenger messenger;
    // Empty until the first handler moves its reply in, so bool(kept) doubles as the sign that the
    // handler ran.
    BinaryReply kept;
    messenger.setMessageHandler("ch", [&](const QByteArray &, BinaryReply reply) {
        // Replacing the running handler must not destroy it mid-call.
        messenger.setMessageHandler("ch", [](const QByteArray &, BinaryReply r) { r("new"); });
        // This line still reads the captures of the handler that was just replaced. If the
        // messenger freed the old closure during the replacement, the write to kept would go
        // through a dangling reference.
        kept = std::move(reply);
    });
    QByteArray first;
    QByteArray second;
    messenger.send("ch", "1", [&](const QByteArray &r) { first = r; });
    // The second message may only be sent once the old handler has run, because that is what
    // installs the new one.
    ASSERT_TRUE(waitUntil([&] { return bool(kept); }));
    messenger.send("ch", "2", [&](const QByteArray &r) { second = r; });
    ASSERT_TRUE(waitUntil([&] { return !second.isEmpty(); }));
    EXPECT_EQ(second, QByteArray("new"));
    // The second message is answered while the first is still open, so a reply belongs to its own
    // message and not to the channel's order.
    EXPECT_TRUE(first.isEmpty());
    kept("old, late");
    ASSERT_TRUE(waitUntil([&] { return !first.isEmpty(); }));
    EXPECT_EQ(first, QByteArray("old, late"));
}

TEST(EngineMessenger, DestroyedMessengerDropsPendingWork)
{
    auto *messenger = new BinaryMessenger;
    int handled = 0;
    int replies = 0;
    messenger->setMessageHandler("ch", [&](const QByteArray &, BinaryReply) { ++handled; });
    messenger->send("ch", "x", [&](const QByteArray &) { ++replies; });
    // Deleted before any event loop turn, so the queued message must neither reach the handler nor
    // produce the empty reply that a missing handler would give.
    delete messenger;
    drainEvents();
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(replies, 0);

    // A reply kept by a handler outlives the messenger without harm.
    messenger = new BinaryMessenger;
    BinaryReply kept;
    messenger->setMessageHandler("ch",
                                 [&](const QByteArray &, BinaryReply reply) { kept = std::move(reply); });
    messenger->send("ch", "x", [&](const QByteArray &) { ++replies; });
    ASSERT_TRUE(waitUntil([&] { return bool(kept); }));
    delete messenger;
    // Calling the kept reply must be a quiet no-op here: the sender's callback may not run once
    // the messenger is gone, so replies stays at 0.
    kept("late");
    drainEvents();
    EXPECT_EQ(replies, 0);
}

namespace {

// Collects the one response of an invokeMethod.
struct ResponseSink {
    std::optional<MethodResponse> response;
    MethodChannel::ResponseCallback callback()
    {
        // The callback keeps a raw pointer to this sink, so the sink must stay in place and
        // outlive the pending call. A second response would overwrite the first unnoticed.
        return [this](const MethodResponse &r) { response = r; };
    }
    bool arrived() const { return response.has_value(); }
};

} // namespace

TEST(EngineMethodChannel, RoundTripsCallsAndEveryKindOfReply)
{
    BinaryMessenger messenger;
    MethodChannel host(&messenger, "marvo.desktop/tray");
    std::vector<MethodCall> seen;
    host.setMethodCallHandler([&](const MethodCall &call, std::unique_ptr<MethodResult> result) {
        seen.push_back(call);
        // Each method name picks one kind of outcome: a value, an error, a delayed value, or no
        // answer at all for names not listed.
        if (call.method() == "sum") {
            int64_t sum = 0;
            for (const EncodableValue &v : call.arguments().get<EncodableList>())
                sum += v.longValue();
            result->success(EncodableValue(sum));
        } else if (call.method() == "fail") {
            result->error("invalid_count", std::string("The unread count must be non-negative."),
                          EncodableValue(int32_t(-1)));
        } else if (call.method() == "later") {
            // Kept and answered on a later turn.
            std::shared_ptr<MethodResult> shared(std::move(result));
            // Shared ownership keeps the result alive after the handler returns and lets the
            // lambda be copied. With the messenger as context object, Qt drops the queued call if
            // the messenger is destroyed first.
            QMetaObject::invokeMethod(
                &messenger, [shared] { shared->success("done"); }, Qt::QueuedConnection);
        }
        // Any other method: the result is dropped without an answer.
    });

    MethodChannel app(&messenger, "marvo.desktop/tray");
    ResponseSink sum, fail, later, unknown;
    app.invokeMethod(
        "sum", EncodableValue(EncodableList{EncodableValue(int32_t(2)), EncodableValue(int64_t(1LL << 33))}),
        sum.callback());
    app.invokeMethod("fail", {}, fail.callback());
    app.invokeMethod("later", {}, later.callback());
    app.invokeMethod("unknown", EncodableValue("x"), unknown.callback());
    ASSERT_TRUE(
        waitUntil([&] { return sum.arrived() && fail.arrived() && later.arrived() && unknown.arrived(); }));

    // The list mixes a 32-bit 2 with a 64-bit 8589934592, so the sum 8589934594 is right only if
    // both widths are decoded and nothing is cut to 32 bits.
    EXPECT_TRUE(*sum.response == MethodResponse::success(EncodableValue(int64_t((1LL << 33) + 2))));
    EXPECT_TRUE(*fail.response == MethodResponse::error("invalid_count",
                                                        std::string("The unread count must be non-negative."),
                                                        EncodableValue(int32_t(-1))));
    EXPECT_TRUE(*later.response == MethodResponse::success("done"));
    // The handler destroyed this result unanswered, and the caller still gets a response instead
    // of waiting forever.
    EXPECT_TRUE(unknown.response->isNotImplemented());
    ASSERT_EQ(seen.size(), 4u);
    // Calls arrive in the order they were sent, so index 3 is the fourth one.
    EXPECT_EQ(seen[3].method(), "unknown");
    EXPECT_TRUE(seen[3].arguments() == EncodableValue("x"));

    // Clearing the handler leaves the channel answering "not implemented"; a sender's channel object going
    // away does not remove the receiver's handler.
    {
        MethodChannel temporary(&messenger, "marvo.desktop/tray");
    }
    EXPECT_TRUE(messenger.hasHandler("marvo.desktop/tray"));
    host.setMethodCallHandler(nullptr);
    ResponseSink afterClear;
    app.invokeMethod("sum", EncodableValue(EncodableList{}), afterClear.callback());
    ASSERT_TRUE(waitUntil([&] { return afterClear.arrived(); }));
    EXPECT_TRUE(afterClear.response->isNotImplemented());
    // Still four, so the cleared handler did not see the last call.
    EXPECT_EQ(seen.size(), 4u);
}

TEST(EngineMethodChannel, UndecodableCallGetsTheEmptyReplyAndALine)
{
    BinaryMessenger messenger;
    MethodChannel channel(&messenger, "marvo.desktop/tray");
    int calls = 0;
    channel.setMethodCallHandler([&](const MethodCall &, std::unique_ptr<MethodResult> result) {
        ++calls;
        result->success();
    });

    testing::internal::CaptureStderr();
    bool replied = false;
    QByteArray answer("unset");
    // Sent through the messenger directly, so the bytes reach the channel without passing through
    // its encoder.
    messenger.send("marvo.desktop/tray", QByteArray::fromHex("0301000000"), [&](const QByteArray &reply) {
        replied = true;
        answer = reply;
    });
    const bool arrived = waitUntil([&] { return replied; });
    // The capture ends before the assertion, since a failing ASSERT returns at once and would
    // leave stderr redirected for later tests.
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(arrived);
    EXPECT_TRUE(answer.isEmpty());
    EXPECT_EQ(calls, 0);
    EXPECT_NE(err.find("Unable to construct method call from message on channel marvo.desktop/tray"),
              std::string::npos)
        << err;
}

TEST(EngineMethodChannel, UndecodableReplyIsReportedAsError)
{
    BinaryMessenger messenger;
    // The hex escape ends at the "g", which is not a hex digit, so the reply is one byte 5
    // followed by plain text.
    messenger.setMessageHandler("raw", [](const QByteArray &, BinaryReply reply) { reply("\x05garbage"); });
    MethodChannel channel(&messenger, "raw");
    ResponseSink sink;
    channel.invokeMethod("m", {}, sink.callback());
    ASSERT_TRUE(waitUntil([&] { return sink.arrived(); }));
    // A reply that cannot be decoded must still complete the call, as an error and not as silence
    // or "not implemented".
    EXPECT_TRUE(sink.response->isError());
    EXPECT_EQ(sink.response->errorCode, "decode_error");
}

} // namespace messenger_test
