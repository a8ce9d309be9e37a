/*
 * Checks the tray channel from raw request bytes to raw reply bytes. A test builds a message with
 * the byte helpers, and roundTrip() sends it through the messenger to the MethodChannel, whose
 * handler passes the decoded call to HandleTrayMethodCall. That acts on a real TrayIcon over a
 * fake backend, so a test can compare both the reply and the count the tray ends up with. The
 * fixture is new for each test, but the cases of a table share one tray.
 */
#include "runner/tray_icon.h"
#include "runner/tray_method_call.h"

#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "fake_tray_backend.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

namespace tray_channel_test {

namespace {

// Byte-level helpers of the standard codec's layout, written out here so the test does not trust the codec
// under test for what the wire must hold.
QByteArray text(const QByteArray &utf8)
{
    QByteArray out;
    // A type byte, a length byte, then the characters: "3" becomes 07 01 33.
    out.append(char(0x07));
    out.append(char(utf8.size())); // every text here is shorter than 254 bytes
    out.append(utf8);
    return out;
}

// The argument must already be encoded and follows the name directly. An empty one gives a message
// that stops after the name, which is the "absent" case.
QByteArray callOf(const QByteArray &method, const QByteArray &argument)
{
    return text(method) + argument;
}

// Taking ints lets callers write 0xFF without a cast; only the low eight bits of each value are
// kept.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (const int v : values)
        out.append(char(v));
    return out;
}

// A success reply is a 0 byte followed by the encoded result, here the single byte for null.
const QByteArray kSuccessNull = bytes({0x00, 0x00});
// An empty reply means not implemented. An undecodable message gets the same reply, so that test
// also needs the stderr line to tell them apart.
const QByteArray kNotImplemented;

// An error reply is a 1 byte, the code, the message and the details, which are null here.
QByteArray errorReply(const QByteArray &code, const QByteArray &message)
{
    return bytes({0x01}) + text(code) + text(message) + bytes({0x00});
}

class RunnerTrayChannel : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto backend = std::make_unique<FakeTrayBackend>();
        window.resize(100, 100);
        tray = std::make_unique<TrayIcon>(&window, std::move(backend), placeholderIcon());
        channel =
            std::make_unique<MethodChannel>(&messenger, QString::fromLatin1(tray_channel::kChannelName));
        channel->setMethodCallHandler([this](const MethodCall &call, std::unique_ptr<MethodResult> result) {
            HandleTrayMethodCall(tray.get(), call, *result);
        });
    }
    // The handler captures `this`, so it is taken off while the tray it uses still exists.
    void TearDown() override { channel->setMethodCallHandler(nullptr); }

    static QImage placeholderIcon()
    {
        QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::gray);
        return image;
    }

    // Sends raw bytes on the tray channel and returns the raw reply.
    QByteArray roundTrip(const QByteArray &message)
    {
        // The optional keeps an empty reply, which has a meaning, apart from no reply at all. The
        // wait runs the event loop, so an answer that arrives later still counts.
        std::optional<QByteArray> reply;
        messenger.send(QString::fromLatin1(tray_channel::kChannelName), message,
                       [&](const QByteArray &answer) { reply = answer; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return reply.has_value(); }, 5000));
        return reply.value_or(QByteArray("no reply"));
    }

    // Members go in reverse order: the channel before its messenger, and the tray before the
    // window it points to.
    QWidget window;
    BinaryMessenger messenger;
    std::unique_ptr<TrayIcon> tray;
    std::unique_ptr<MethodChannel> channel;
};

TEST_F(RunnerTrayChannel, TheDocumentedCallBytesSetTheCount)
{
    // Written out whole instead of through callOf(): type 07, length 0E = 14, the 14 letters of
    // setUnreadCount, type 03, then 5 as four little-endian bytes. That makes 2 + 14 + 1 + 4 = 21.
    const QByteArray call = bytes({0x07, 0x0E, 0x73, 0x65, 0x74, 0x55, 0x6E, 0x72, 0x65, 0x61, 0x64,
                                   0x43, 0x6F, 0x75, 0x6E, 0x74, 0x03, 0x05, 0x00, 0x00, 0x00});
    ASSERT_EQ(call.size(), 21);
    EXPECT_EQ(roundTrip(call), kSuccessNull);
    EXPECT_EQ(tray->unreadCount(), 5);
    EXPECT_TRUE(tray->showingBadge());
}

TEST_F(RunnerTrayChannel, ArgumentTable)
{
    const QByteArray notInteger = errorReply("invalid_count", "The unread count must be an integer.");
    const QByteArray negative = errorReply("invalid_count", "The unread count must be non-negative.");
    struct Case {
        const char *name;
        QByteArray argument;
        QByteArray reply;
        qint64 countAfter; // the count starts at 9 for every case
    };
    // Integers are little-endian: 5000000000 is 0x12A05F200, sent as 00 F2 05 2A 01 and three
    // zeros. Padding counts from the start of the message, and the name takes 16 bytes. In the
    // int32 list the type is at offset 16 and the length at 17, so two zeros bring the element to
    // offset 20. Another method name would need other padding.
    const Case cases[] = {
        {"int32 zero", bytes({0x03, 0, 0, 0, 0}), kSuccessNull, 0},
        {"int32 12", bytes({0x03, 12, 0, 0, 0}), kSuccessNull, 12},
        {"int32 max", bytes({0x03, 0xFF, 0xFF, 0xFF, 0x7F}), kSuccessNull, 2147483647},
        {"int64 5000000000", bytes({0x04, 0x00, 0xF2, 0x05, 0x2A, 0x01, 0x00, 0x00, 0x00}), kSuccessNull,
         5000000000LL},
        {"int64 small", bytes({0x04, 3, 0, 0, 0, 0, 0, 0, 0}), kSuccessNull, 3},
        {"int32 -1", bytes({0x03, 0xFF, 0xFF, 0xFF, 0xFF}), negative, 9},
        {"int32 min", bytes({0x03, 0x00, 0x00, 0x00, 0x80}), negative, 9},
        {"int64 -1", bytes({0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), negative, 9},
        // 3.0: type byte at offset 16, padding to offset 24, then the eight bytes.
        {"float64 3.0", bytes({0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x08, 0x40}), notInteger, 9},
        {"text 3", bytes({0x07, 0x01, '3'}), notInteger, 9},
        {"null", bytes({0x00}), notInteger, 9},
        {"absent", QByteArray(), notInteger, 9},
        {"true", bytes({0x01}), notInteger, 9},
        {"false", bytes({0x02}), notInteger, 9},
        {"list of one int", bytes({0x0C, 0x01, 0x03, 5, 0, 0, 0}), notInteger, 9},
        {"map", bytes({0x0D, 0x01, 0x07, 0x01, 'n', 0x03, 5, 0, 0, 0}), notInteger, 9},
        {"int32 list", bytes({0x09, 0x01, 0, 0, 5, 0, 0, 0}), notInteger, 9},
    };
    for (const Case &c : cases) {
        // No accepted case sends 9, so a count of 9 afterwards shows that the call changed
        // nothing.
        tray->SetUnreadCount(9);
        EXPECT_EQ(roundTrip(callOf("setUnreadCount", c.argument)).toHex(' '), c.reply.toHex(' ')) << c.name;
        EXPECT_EQ(tray->unreadCount(), c.countAfter) << c.name;
    }
}

TEST_F(RunnerTrayChannel, SameCountTwiceIsStillASuccess)
{
    const QByteArray seven = callOf("setUnreadCount", bytes({0x03, 7, 0, 0, 0}));
    EXPECT_EQ(roundTrip(seven), kSuccessNull);
    const bool phase = tray->showingBadge();
    EXPECT_EQ(roundTrip(seven), kSuccessNull);
    EXPECT_EQ(tray->unreadCount(), 7);
    EXPECT_EQ(tray->showingBadge(), phase);
}

TEST_F(RunnerTrayChannel, OtherMethodsAreNotImplemented)
{
    // Names match exactly, including case. The empty name is still valid text (07 00), so it
    // decodes and is refused as unknown.
    for (const QByteArray &method :
         {QByteArray("setunreadcount"), QByteArray("getUnreadCount"), QByteArray("")}) {
        EXPECT_EQ(roundTrip(callOf(method, bytes({0x03, 1, 0, 0, 0}))), kNotImplemented)
            << method.constData();
    }
    EXPECT_EQ(tray->unreadCount(), 0);
}

TEST_F(RunnerTrayChannel, UndecodableMessageGetsEmptyReplyAndAStderrLine)
{
    struct Case {
        const char *name;
        QByteArray message;
    };
    // The third case announces 0x20 = 32 characters but carries three. The last is a complete call
    // with one byte too many, and it must not set the count to 1.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"method name is not text", bytes({0x03, 1, 0, 0, 0})},
        {"text longer than the message", bytes({0x07, 0x20, 's', 'e', 't'})},
        {"trailing bytes after the argument", callOf("setUnreadCount", bytes({0x03, 1, 0, 0, 0, 0x00}))},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStderr();
        const QByteArray reply = roundTrip(c.message);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(reply, kNotImplemented) << c.name;
        EXPECT_NE(err.find("Unable to construct method call from message on channel marvo.desktop/tray"),
                  std::string::npos)
            << c.name << ": " << err;
        EXPECT_EQ(tray->unreadCount(), 0) << c.name;
    }
}

} // namespace

} // namespace tray_channel_test
