/*
 * Checks the binary message codec, and the method codec built on it, against fixed bytes and
 * against each other's output. One table pairs values with their exact encoding; it drives the
 * encoding, decoding and truncation tests and seeds the random one. Method calls put a name before
 * such a value and replies put an envelope byte before it, which shifts the padding of what
 * follows. Decoding reports bad input through a CodecResult, so the tests look at isOk() before
 * they use the value.
 */
#include <gtest/gtest.h>

#include <QByteArray>

#include <limits>
#include <random>

#include "engine/standard_message_codec.h"
#include "engine/standard_method_codec.h"

namespace codec_test {

namespace {

// Spaces are dropped, so the literals can be grouped by field: "03 05000000" is a type byte and a
// four-byte integer, five bytes in all.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

std::string hexOf(const QByteArray &bytes)
{
    return bytes.toHex(' ').toStdString();
}

// One byte for each character, so the text's length is also its encoded size. The table uses it to
// land on both sides of each change in the size prefix.
QByteArray sizedText(int size)
{
    return QByteArray(size, 'x');
}

struct EncodeCase {
    const char *name;
    EncodableValue value;
    QByteArray bytes;
};

// A value starts with a type byte, and numbers are little-endian. An int64 is written as an int32
// when it fits: -2147483648 becomes type 03 with four bytes, while one less needs type 04 with
// eight. Elements of an int64 list are not narrowed; the 1 in that row still takes eight bytes.
std::vector<EncodeCase> encodeCases()
{
    // A single entry, so the expected bytes do not depend on the order of the keys.
    EncodableMap map;
    map[EncodableValue("a")] = EncodableValue(int32_t(1));
    // Eight-byte numbers start at a multiple of 8 from the start of the message, four-byte list
    // elements at a multiple of 4. A lone float64 has its type at offset 0 and so 7 zero bytes;
    // inside a one-element list the type is at offset 2 and 5 are enough. An empty float64 list is
    // padded too. Sizes up to 253 take one byte, 254 to 0xFFFF take fe and two bytes, and larger
    // ones take ff and four.
    return {
        {"null", EncodableValue(), hex("00")},
        {"true", EncodableValue(true), hex("01")},
        {"false", EncodableValue(false), hex("02")},
        {"int32", EncodableValue(int32_t(5)), hex("03 05000000")},
        {"int32 negative", EncodableValue(int32_t(-1)), hex("03 ffffffff")},
        {"int64 min of 32 bits", EncodableValue(int64_t(std::numeric_limits<int32_t>::min())),
         hex("03 00000080")},
        {"int64 above 32 bits", EncodableValue(int64_t(5000000000LL)), hex("04 00f2052a01000000")},
        {"int64 below 32 bits", EncodableValue(int64_t(std::numeric_limits<int32_t>::min()) - 1),
         hex("04 ffffff7fffffffff")},
        {"float64 padded from message start", EncodableValue(1.5), hex("06 00000000000000 000000000000f83f")},
        {"float64 in a list", EncodableValue(EncodableList{EncodableValue(1.5)}),
         hex("0c 01 06 0000000000 000000000000f83f")},
        {"text", EncodableValue("hi"), hex("07 02 6869")},
        {"empty text", EncodableValue(""), hex("07 00")},
        {"utf-8 text", EncodableValue("\xe4\xb8\xad"), hex("07 03 e4b8ad")},
        {"bytes", EncodableValue(std::vector<uint8_t>{1, 2}), hex("08 02 0102")},
        {"int32 list", EncodableValue(std::vector<int32_t>{1, -2}), hex("09 02 0000 01000000 feffffff")},
        {"int64 list", EncodableValue(std::vector<int64_t>{1}), hex("0a 01 000000000000 0100000000000000")},
        {"float64 list", EncodableValue(std::vector<double>{1.0}),
         hex("0b 01 000000000000 000000000000f03f")},
        {"empty float64 list", EncodableValue(std::vector<double>{}), hex("0b 00 000000000000")},
        {"float32 list", EncodableValue(std::vector<float>{1.0f}), hex("0e 01 0000 0000803f")},
        {"list", EncodableValue(EncodableList{EncodableValue(int32_t(1)), EncodableValue("a")}),
         hex("0c 02 03 01000000 07 01 61")},
        {"map", EncodableValue(map), hex("0d 01 07 01 61 03 01000000")},
        {"text of 253 bytes", EncodableValue(sizedText(253).toStdString()), hex("07 fd") + sizedText(253)},
        {"text of 254 bytes", EncodableValue(sizedText(254).toStdString()),
         hex("07 fe fe00") + sizedText(254)},
        {"text of 0xFFFF bytes", EncodableValue(sizedText(0xFFFF).toStdString()),
         hex("07 fe ffff") + sizedText(0xFFFF)},
        {"text of 0x10000 bytes", EncodableValue(sizedText(0x10000).toStdString()),
         hex("07 ff 00000100") + sizedText(0x10000)},
    };
}

} // namespace

TEST(EngineCodec, EncodesEveryTypeWithTheWireLayout)
{
    for (const EncodeCase &c : encodeCases()) {
        const QByteArray encoded = StandardMessageCodec::encodeMessage(c.value);
        // Only the first 48 bytes are compared as text, which covers the type, size and padding
        // and keeps a failure readable when the message has 65542 bytes. Beyond that the length is
        // compared.
        EXPECT_EQ(hexOf(encoded.left(48)), hexOf(c.bytes.left(48))) << c.name;
        EXPECT_EQ(encoded.size(), c.bytes.size()) << c.name;
    }
}

TEST(EngineCodec, DecodesWhatItEncodes)
{
    // Decoding starts from the table's bytes, not from the encoder's output, so a mistake shared
    // by both directions cannot cancel itself out.
    for (const EncodeCase &c : encodeCases()) {
        const CodecResult<EncodableValue> decoded = StandardMessageCodec::decodeMessage(c.bytes);
        ASSERT_TRUE(decoded.isOk()) << c.name << ": " << decoded.error();
        // An int64 that fits 32 bits travels as int32; compare on the integer value in that case.
        if (c.value.is<int64_t>() && decoded->is<int32_t>())
            EXPECT_EQ(decoded->longValue(), c.value.longValue()) << c.name;
        else
            EXPECT_TRUE(decoded.value() == c.value) << c.name;
    }
}

TEST(EngineCodec, NestedStructuresRoundTrip)
{
    EncodableMap inner;
    inner[EncodableValue(int32_t(7))] = EncodableValue(std::vector<float>{0.5f, -2.0f});
    inner[EncodableValue("k")] = EncodableValue();
    // The two doubles need different padding, so this catches offsets counted from the start of an
    // element instead of the message. The type byte of 2.25 is at offset 24 and takes 7 padding
    // bytes to reach 32; that of 3.0 is at offset 69 and takes 2 to reach 72.
    const EncodableValue value(EncodableList{
        EncodableValue(inner), EncodableValue(2.25), EncodableValue(std::vector<int64_t>{-1, 1LL << 40}),
        EncodableValue(std::vector<uint8_t>{0, 255}), EncodableValue(true), EncodableValue(3.0)});
    const QByteArray bytes = StandardMessageCodec::encodeMessage(value);
    const CodecResult<EncodableValue> decoded = StandardMessageCodec::decodeMessage(bytes);
    ASSERT_TRUE(decoded.isOk()) << decoded.error();
    EXPECT_TRUE(decoded.value() == value);
    EXPECT_EQ(StandardMessageCodec::encodeMessage(decoded.value()), bytes);
}

TEST(EngineCodec, MethodCallAndRepliesUseTheWireLayout)
{
    // The tray channel's unread count.
    const QByteArray call = StandardMethodCodec::encodeMethodCall(MethodCall("setUnreadCount", int32_t(5)));
    EXPECT_EQ(hexOf(call), hexOf(hex("07 0e 73 65 74 55 6e 72 65 61 64 43 6f 75 6e 74 03 05 00 00 00")));
    // One type byte, one size byte, 14 letters, one type byte and four bytes of integer make 21.
    EXPECT_EQ(call.size(), 21);
    // A 64-bit count that fits 32 bits is sent as int32 too.
    EXPECT_EQ(StandardMethodCodec::encodeMethodCall(MethodCall("setUnreadCount", int64_t(5))), call);

    // A call without an argument is written with an explicit null after its name.
    EXPECT_EQ(hexOf(StandardMethodCodec::encodeMethodCall(MethodCall("m"))), hexOf(hex("07 01 6d 00")));
    // Alignment counts from the start of the call, name included.
    const QByteArray floatCall = StandardMethodCodec::encodeMethodCall(MethodCall("m", EncodableValue(1.5)));
    // The name fills offsets 0 to 2 and the type byte is at 3, so 4 padding bytes bring the number
    // to offset 8.
    EXPECT_EQ(hexOf(floatCall), hexOf(hex("07 01 6d 06 00000000 000000000000f83f")));
    const CodecResult<MethodCall> floatDecoded = StandardMethodCodec::decodeMethodCall(floatCall);
    ASSERT_TRUE(floatDecoded.isOk()) << floatDecoded.error();
    EXPECT_TRUE(floatDecoded->arguments() == EncodableValue(1.5));
    // The first zero marks success, the second is the null result.
    EXPECT_EQ(hexOf(StandardMethodCodec::encodeSuccessEnvelope()), hexOf(hex("00 00")));
    // The envelope byte counts for the alignment of a float64 result.
    EXPECT_EQ(hexOf(StandardMethodCodec::encodeSuccessEnvelope(EncodableValue(1.5))),
              hexOf(hex("00 06 000000000000 000000000000f83f")));
    // A missing message and missing details are each written as null, so an error always has three
    // values after its envelope byte.
    EXPECT_EQ(hexOf(StandardMethodCodec::encodeErrorEnvelope("c", std::nullopt)),
              hexOf(hex("01 07 01 63 00 00")));
    EXPECT_EQ(
        hexOf(StandardMethodCodec::encodeErrorEnvelope("c", std::string("m"), EncodableValue(int32_t(2)))),
        hexOf(hex("01 07 01 63 07 01 6d 03 02000000")));
    // An empty reply cannot be mistaken for a success, which has at least an envelope byte and a
    // value.
    EXPECT_TRUE(StandardMethodCodec::encodeResponse(MethodResponse::notImplemented()).isEmpty());
}

TEST(EngineCodec, MethodCallAndRepliesDecode)
{
    const CodecResult<MethodCall> call =
        StandardMethodCodec::decodeMethodCall(hex("07 0e 73657455 6e726561 64436f75 6e74 03 05000000"));
    ASSERT_TRUE(call.isOk()) << call.error();
    EXPECT_EQ(call->method(), "setUnreadCount");
    EXPECT_TRUE(call->arguments().is<int32_t>());
    EXPECT_EQ(call->arguments().longValue(), 5);

    // 32-bit and 64-bit integers stay apart on decoding, even when a 64-bit one is small.
    const CodecResult<MethodCall> wide =
        StandardMethodCodec::decodeMethodCall(hex("07 01 6d 04 0500000000000000"));
    ASSERT_TRUE(wide.isOk()) << wide.error();
    EXPECT_TRUE(wide->arguments().is<int64_t>());
    EXPECT_EQ(wide->arguments().longValue(), 5);

    // A call may end right after its name: the argument is null.
    const CodecResult<MethodCall> bare = StandardMethodCodec::decodeMethodCall(hex("07 01 6d"));
    ASSERT_TRUE(bare.isOk()) << bare.error();
    EXPECT_TRUE(bare->arguments().isNull());

    struct ReplyCase {
        const char *name;
        MethodResponse response;
    };
    const ReplyCase replies[] = {
        {"success null", MethodResponse::success()},
        {"success map",
         MethodResponse::success(EncodableValue(EncodableMap{{EncodableValue("x"), EncodableValue(1.0)}}))},
        {"error without message", MethodResponse::error("invalid_count")},
        {"error with everything",
         MethodResponse::error("invalid_count", std::string("The unread count must be an integer."),
                               EncodableValue(EncodableList{EncodableValue(false)}))},
        {"not implemented", MethodResponse::notImplemented()},
    };
    for (const ReplyCase &c : replies) {
        // Each reply goes through its bytes and back. For the last case those bytes are empty, and
        // they have to decode to "not implemented" and not to an error.
        const CodecResult<MethodResponse> decoded =
            StandardMethodCodec::decodeResponse(StandardMethodCodec::encodeResponse(c.response));
        ASSERT_TRUE(decoded.isOk()) << c.name << ": " << decoded.error();
        EXPECT_TRUE(decoded.value() == c.response) << c.name;
    }
}

TEST(EngineCodec, RejectsMalformedMessages)
{
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // The loop runs from 0 to kMaxDepth + 1 inclusive, which gives kMaxDepth + 2 nested
    // one-element lists around a null. The message is well formed apart from its depth, so depth
    // is the only reason to refuse it.
    QByteArray deep;
    for (int i = 0; i <= StandardMessageCodec::kMaxDepth + 1; ++i)
        deep += hex("0c 01");
    deep += hex("00");
    // The huge sizes claim far more than the few bytes behind them. For the typed list, 0xffffffff
    // elements of 8 bytes make a total that does not fit in 32 bits, so a wrapped product could
    // look small enough. In the text that is not UTF-8, c3 opens a two-byte character but 28
    // cannot continue it. The duplicate key is null, given once with null and once with true.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"unknown type 0x05", hex("05")},
        {"unknown type 0x0f", hex("0f")},
        {"unknown type 0xff", hex("ff")},
        {"int32 cut short", hex("03 0102")},
        {"int64 cut short", hex("04 01020304050607")},
        {"float64 without its padding", hex("06 0000")},
        {"float64 cut after padding", hex("06 00000000000000 0000")},
        {"text longer than the message", hex("07 05 6162")},
        {"two-byte size cut short", hex("07 fe 01")},
        {"four-byte size cut short", hex("07 ff 010000")},
        {"huge text size", hex("07 ff ffffffff 61")},
        {"text not utf-8", hex("07 02 c328")},
        {"bytes longer than the message", hex("08 03 0102")},
        {"huge list count", hex("0c ff ffffff7f 00")},
        {"huge map count", hex("0d ff ffffff7f 00 00")},
        {"list element missing", hex("0c 02 00")},
        {"map value missing", hex("0d 01 00")},
        {"duplicate map key", hex("0d 02 00 00 00 01")},
        {"typed list count overflowing", hex("0b ff ffffffff 00 0000000000000000")},
        {"int32 list cut short", hex("09 02 0000 01000000")},
        {"float32 list cut in padding", hex("0e 01 00")},
        {"trailing bytes", hex("00 00")},
        {"nested too deeply", deep},
    };
    for (const Case &c : cases) {
        const CodecResult<EncodableValue> decoded = StandardMessageCodec::decodeMessage(c.bytes);
        EXPECT_FALSE(decoded.isOk()) << c.name;
        // The expectation above does not end the test, so the error text is read only when there
        // is one.
        if (!decoded.isOk()) {
            EXPECT_FALSE(decoded.error().empty()) << c.name;
        }
    }
}

TEST(EngineCodec, RejectsMalformedCallsAndReplies)
{
    const QByteArray badCalls[] = {
        QByteArray(),             // no name
        hex("03 01000000 00"),    // name is not text
        hex("07 01 6d 00 00"),    // two arguments
        hex("07 05 6d"),          // name cut short
        hex("07 01 6d 07 09 61"), // argument cut short
    };
    for (const QByteArray &bytes : badCalls)
        EXPECT_FALSE(StandardMethodCodec::decodeMethodCall(bytes).isOk()) << hexOf(bytes);

    // A success without a value is refused, although a call without an argument is accepted as
    // null. The empty reply is not listed because it is valid and means "not implemented".
    const QByteArray badReplies[] = {
        hex("02 00"),                      // unknown envelope
        hex("00"),                         // success without a value
        hex("00 00 00"),                   // success with trailing bytes
        hex("01 03 01000000 00 00"),       // error code is not text
        hex("01 07 01 63 03 01000000 00"), // error message is neither text nor null
        hex("01 07 01 63 00"),             // details missing
        hex("01 07 01 63 00 00 00"),       // trailing bytes
    };
    for (const QByteArray &bytes : badReplies)
        EXPECT_FALSE(StandardMethodCodec::decodeResponse(bytes).isOk()) << hexOf(bytes);
}

// Every proper prefix of a valid message is incomplete and must be rejected without reading past its end.
TEST(EngineCodec, EveryTruncationIsRejected)
{
    for (const EncodeCase &c : encodeCases()) {
        // This leaves out the two texts of about 64 KiB. Each prefix is copied and decoded, so the
        // work grows with the square of the length. The texts of 253 and 254 bytes stay in, and
        // with them the one-byte and two-byte size prefixes.
        if (c.bytes.size() > 300)
            continue;
        for (qsizetype length = 0; length < c.bytes.size(); ++length) {
            // A copy of exactly `length` bytes, so a read past the end is outside the allocation.
            const QByteArray prefix(c.bytes.constData(), length);
            EXPECT_FALSE(StandardMessageCodec::decodeMessage(prefix).isOk())
                << c.name << " cut to " << length;
        }
    }
    const QByteArray call = StandardMethodCodec::encodeMethodCall(MethodCall(
        "setUnreadCount", EncodableValue(EncodableList{EncodableValue(2.5), EncodableValue("x")})));
    // The name takes 16 bytes: the text type, the size and 14 letters. That is the one cut at
    // which the call is whole.
    for (qsizetype length = 0; length < call.size(); ++length) {
        const QByteArray prefix(call.constData(), length);
        // Cut exactly after the name the call is complete (null argument); everywhere else it is not.
        const bool complete = length == 16;
        EXPECT_EQ(StandardMethodCodec::decodeMethodCall(prefix).isOk(), complete) << "call cut to " << length;
    }
}

// Garbage and damaged messages: decoding never crashes, and whatever it accepts is a value that encodes and
// decodes to itself.
TEST(EngineCodec, GarbageNeverCrashesAndAcceptedValuesAreStable)
{
    // A constant seed makes each run draw the same numbers, so a failure can be repeated.
    std::mt19937 random(20261214);
    std::vector<QByteArray> seeds;
    for (const EncodeCase &c : encodeCases())
        if (c.bytes.size() < 64)
            seeds.push_back(c.bytes);
    // A call and an error reply join the seeds, so that the two method decoders also get input
    // that is nearly valid.
    seeds.push_back(StandardMethodCodec::encodeMethodCall(MethodCall("setUnreadCount", int32_t(5))));
    seeds.push_back(StandardMethodCodec::encodeErrorEnvelope("c", std::string("m"), EncodableValue(1.0)));

    int accepted = 0;
    // Even rounds build a message from nothing, odd ones damage a valid one. The first kind
    // reaches odd combinations of types, the second gets past the early checks into longer
    // structures.
    for (int round = 0; round < 20000; ++round) {
        QByteArray bytes;
        if (round % 2 == 0) {
            // Lengths run from 0 to 39, so the empty message is drawn too. About three bytes in
            // four are then taken from 0 to 15, the range that holds the known types; evenly
            // spread bytes would mostly stop at an unknown type.
            bytes.resize(qsizetype(random() % 40));
            for (char &b : bytes)
                b = char(random() % 16 < 12 ? random() % 16 : random() % 256); // favour type bytes
        } else {
            bytes = seeds[random() % seeds.size()];
            // One to three positions are overwritten. A draw may repeat a position or the old
            // byte, so a seed can also come through unchanged. The check for emptiness keeps the
            // modulo from dividing by zero.
            const int flips = 1 + int(random() % 3);
            for (int i = 0; i < flips && !bytes.isEmpty(); ++i)
                bytes[qsizetype(random() % bytes.size())] = char(random() % 256);
        }
        const CodecResult<EncodableValue> value = StandardMessageCodec::decodeMessage(bytes);
        if (value.isOk()) {
            ++accepted;
            // The input bytes are no measure here, because an accepted message need not be in the
            // encoder's own form: a 5 sent as int64 is written back as int32. So the encoding of
            // the value is compared with the encoding of what it decodes to.
            const CodecResult<EncodableValue> again =
                StandardMessageCodec::decodeMessage(StandardMessageCodec::encodeMessage(value.value()));
            ASSERT_TRUE(again.isOk()) << hexOf(bytes);
            // Integers may narrow from int64 to int32 on the way; everything else is identical.
            EXPECT_EQ(StandardMessageCodec::encodeMessage(again.value()),
                      StandardMessageCodec::encodeMessage(value.value()))
                << hexOf(bytes);
        }
        // The results are dropped: these calls only have to return, whatever the bytes are.
        StandardMethodCodec::decodeMethodCall(bytes);
        StandardMethodCodec::decodeResponse(bytes);
    }
    // The generator does produce valid messages, so the stability check above is exercised.
    EXPECT_GT(accepted, 100);
}

} // namespace codec_test
