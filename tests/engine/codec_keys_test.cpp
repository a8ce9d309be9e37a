// Map keys of the standard codec: their ordering, the work of comparing nested keys, and the rule that
// integer keys of either width are one key.
#include <gtest/gtest.h>

#include <QByteArray>

#include <cmath>
#include <limits>

#include "engine/standard_message_codec.h"
#include "engine/standard_method_codec.h"

namespace codec_keys_test {

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

std::string hexOf(const QByteArray &bytes)
{
    return bytes.toHex(' ').toStdString();
}

// A key nested `depth` levels deep (lists or single-entry maps) around an int32 leaf.
QByteArray nestedKey(int depth, bool maps, int32_t leaf)
{
    QByteArray key;
    for (int i = 0; i < depth; ++i)
        key += maps ? hex("0d 01") : hex("0c 01");
    key += hex("03");
    key.append(reinterpret_cast<const char *>(&leaf), sizeof leaf);
    for (int i = 0; i < depth; ++i)
        if (maps)
            key += hex("00"); // the value of each single-entry map
    return key;
}

// A map of two entries whose keys are nested `depth` deep and differ at most in the leaf.
QByteArray mapWithNestedKeys(int depth, bool maps, int32_t secondLeaf)
{
    return hex("0d 02") + nestedKey(depth, maps, 7) + hex("00") + nestedKey(depth, maps, secondLeaf) +
           hex("00");
}

} // namespace

// Equal keys nested deeply used to be compared through a synthesised three-way compare that called
// operator< twice per element, doubling the work at every level (depth 28 took seconds). Comparing now
// visits each element once; the counter makes the bound a plain number, and its budget turns a relapse into
// a failure instead of a hang.
TEST(EngineCodecKeys, NestedKeysAreComparedInLinearWork)
{
    struct Case {
        int depth;
        bool maps;
        bool equalKeys;
    };
    const Case cases[] = {
        {20, false, true}, {28, false, true},  {32, false, true}, {32, true, true},    {32, false, false},
        {32, true, false}, {200, false, true}, {127, true, true}, {200, false, false}, {127, true, false},
    };
    for (const Case &c : cases) {
        const QByteArray message = mapWithNestedKeys(c.depth, c.maps, c.equalKeys ? 7 : 8);
        SCOPED_TRACE(testing::Message()
                     << "depth " << c.depth << (c.maps ? " maps" : " lists")
                     << (c.equalKeys ? " equal" : " distinct") << ", " << message.size() << " bytes");
        const std::uint64_t budget = std::uint64_t(message.size()) * 2;
        EncodableCompareCounter counter(budget);
        std::optional<CodecResult<EncodableValue>> decoded;
        EXPECT_NO_THROW(decoded = StandardMessageCodec::decodeMessage(message));
        ASSERT_TRUE(decoded.has_value());
        // The keys were really walked down to the leaf, and no element twice per comparison.
        EXPECT_GE(counter.steps(), std::uint64_t(c.depth));
        EXPECT_LE(counter.steps(), budget);
        if (c.equalKeys) {
            ASSERT_FALSE(decoded->isOk());
            EXPECT_NE(decoded->error().find("duplicate map key"), std::string::npos) << decoded->error();
        } else {
            ASSERT_TRUE(decoded->isOk()) << decoded->error();
            EXPECT_EQ(decoded->value().get<EncodableMap>().size(), 2u);
            EXPECT_EQ(StandardMessageCodec::encodeMessage(decoded->value()), message);
        }
    }
}

TEST(EngineCodecKeys, NestedKeysInAMethodCallAreRefused)
{
    const QByteArray call = hex("07 07") + QByteArray("nestKey") + mapWithNestedKeys(32, false, 7);
    EncodableCompareCounter counter(std::uint64_t(call.size()) * 2);
    std::optional<CodecResult<MethodCall>> decoded;
    EXPECT_NO_THROW(decoded = StandardMethodCodec::decodeMethodCall(call));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_FALSE(decoded->isOk());
}

TEST(EngineCodecKeys, BudgetStopsRunawayComparisons)
{
    EncodableList deep;
    for (int i = 0; i < 50; ++i)
        deep = EncodableList{EncodableValue(deep)};
    const EncodableValue a(deep);
    const EncodableValue b(deep);
    EncodableCompareCounter counter(10);
    EXPECT_THROW((void)(a == b), EncodableCompareBudgetExceeded);
    EXPECT_EQ(counter.steps(), 11u);
}

// The ordering is a strict total order consistent with ==: every pair compares one way, opposite when
// swapped, and the order is transitive over a sample of every type.
TEST(EngineCodecKeys, OrderingIsTotalAndConsistent)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EncodableMap smallMap{{EncodableValue(int32_t(1)), EncodableValue("a")}};
    EncodableMap largerMap{{EncodableValue(int32_t(1)), EncodableValue("b")}};
    // In ascending order.
    const std::vector<EncodableValue> ascending = {
        EncodableValue(),
        EncodableValue(false),
        EncodableValue(true),
        EncodableValue(int64_t(std::numeric_limits<int64_t>::min())),
        EncodableValue(int32_t(-1)),
        EncodableValue(int32_t(3)),
        EncodableValue(int64_t(4)),
        EncodableValue(int32_t(5)),
        EncodableValue(int64_t(1LL << 40)),
        EncodableValue(-nan),
        EncodableValue(-inf),
        EncodableValue(-1.5),
        EncodableValue(-0.0),
        EncodableValue(0.0),
        EncodableValue(1e-300),
        EncodableValue(inf),
        EncodableValue(nan),
        EncodableValue(""),
        EncodableValue("a"),
        EncodableValue("\xe4\xb8\xad"), // bytes above 0x7f sort after ASCII
        EncodableValue(std::vector<uint8_t>{}),
        EncodableValue(std::vector<uint8_t>{0x80}),
        EncodableValue(std::vector<int32_t>{-1}),
        EncodableValue(std::vector<int32_t>{-1, 0}),
        EncodableValue(std::vector<int64_t>{2}),
        EncodableValue(std::vector<double>{-0.0}),
        EncodableValue(std::vector<double>{0.0}),
        EncodableValue(EncodableList{}),
        EncodableValue(EncodableList{EncodableValue(int64_t(2))}),
        EncodableValue(EncodableList{EncodableValue(int32_t(2)), EncodableValue()}),
        EncodableValue(EncodableList{EncodableValue(EncodableList{})}),
        EncodableValue(smallMap),
        EncodableValue(largerMap),
        EncodableValue(std::vector<float>{-0.0f}),
        EncodableValue(std::vector<float>{0.0f}),
    };
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        for (std::size_t j = 0; j < ascending.size(); ++j) {
            const std::strong_ordering expected = i <=> j;
            EXPECT_TRUE(EncodableValue::compare(ascending[i], ascending[j]) == expected) << i << " vs " << j;
            EXPECT_EQ(ascending[i] == ascending[j], i == j) << i << " vs " << j;
            EXPECT_EQ(ascending[i] < ascending[j], i < j) << i << " vs " << j;
        }
    }
    // Equal integers of either width are equal, in any container.
    EXPECT_TRUE(EncodableValue(int32_t(5)) == EncodableValue(int64_t(5)));
    EXPECT_TRUE(EncodableValue(EncodableList{EncodableValue(int32_t(5))}) ==
                EncodableValue(EncodableList{EncodableValue(int64_t(5))}));
    EXPECT_FALSE(EncodableValue(int32_t(5)) == EncodableValue(5.0));
    // A NaN is equal to itself, so a NaN key can be found again.
    EXPECT_TRUE(EncodableValue(nan) == EncodableValue(nan));
    EncodableMap withNan{{EncodableValue(nan), EncodableValue(int32_t(1))}};
    EXPECT_EQ(withNan.count(EncodableValue(nan)), 1u);
}

// The rule that closes the round trip: integer keys of either width with the same value are one key. A
// message carrying both is refused on decoding (re-encoding would write the same int32 key twice); whatever
// decodes re-encodes to bytes that decode to an equal value and encode to the same bytes again.
TEST(EngineCodecKeys, DecodeEncodeIsStableForMapKeys)
{
    struct Case {
        const char *name;
        QByteArray message;
        bool accepted;
        std::size_t entries;
    };
    const Case cases[] = {
        {"int32 5 and int64 5", hex("0d 02 03 05000000 00 04 0500000000000000 00"), false, 0},
        {"int64 5 and int32 5", hex("0d 02 04 0500000000000000 00 03 05000000 00"), false, 0},
        {"int64 5 twice", hex("0d 02 04 0500000000000000 00 04 0500000000000000 01"), false, 0},
        {"lists [int32 5] and [int64 5]", hex("0d 02 0c 01 03 05000000 00 0c 01 04 0500000000000000 00"),
         false, 0},
        {"maps {int32 1: 0} and {int64 1: 0}",
         hex("0d 02 0d 01 03 01000000 00 00 0d 01 04 0100000000000000 00 00"), false, 0},
        {"int32 5 and int64 6", hex("0d 02 03 05000000 00 04 0600000000000000 00"), true, 2},
        {"small int64 key alone", hex("0d 01 04 0500000000000000 01"), true, 1},
        {"int64 beyond 32 bits and int32", hex("0d 02 04 0000000001000000 00 03 00000000 00"), true, 2},
        {"int32 5 and float64 5.0", hex("0d 02 03 05000000 00 06 00000000000000 0000000000001440 00"), true,
         2},
        {"float64 0.0 and -0.0",
         hex("0d 02 06 0000000000 0000000000000000 00 "
             "06 000000000000 0000000000000080 00"),
         true, 2},
        {"the same NaN twice",
         hex("0d 02 06 0000000000 000000000000f87f 00 "
             "06 000000000000 000000000000f87f 00"),
         false, 0},
        {"two different NaNs",
         hex("0d 02 06 0000000000 000000000000f87f 00 "
             "06 000000000000 010000000000f87f 00"),
         true, 2},
        {"text and bytes of the same content", hex("0d 02 07 01 61 00 08 01 61 00"), true, 2},
    };
    for (const Case &c : cases) {
        const CodecResult<EncodableValue> decoded = StandardMessageCodec::decodeMessage(c.message);
        ASSERT_EQ(decoded.isOk(), c.accepted) << c.name << ": " << decoded.error();
        if (!decoded.isOk()) {
            EXPECT_NE(decoded.error().find("duplicate map key"), std::string::npos) << c.name;
            continue;
        }
        EXPECT_EQ(decoded->get<EncodableMap>().size(), c.entries) << c.name;
        const QByteArray encoded = StandardMessageCodec::encodeMessage(decoded.value());
        const CodecResult<EncodableValue> again = StandardMessageCodec::decodeMessage(encoded);
        ASSERT_TRUE(again.isOk()) << c.name << ": " << again.error() << " in " << hexOf(encoded);
        EXPECT_TRUE(again.value() == decoded.value()) << c.name;
        EXPECT_EQ(hexOf(StandardMessageCodec::encodeMessage(again.value())), hexOf(encoded)) << c.name;
    }

    // Built in code, the two widths land on one entry, so the encoder cannot write a duplicate either.
    EncodableMap built;
    built[EncodableValue(int32_t(5))] = EncodableValue("first");
    built[EncodableValue(int64_t(5))] = EncodableValue("second");
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built.begin()->second.get<std::string>(), "second");
    const CodecResult<EncodableValue> builtBack =
        StandardMessageCodec::decodeMessage(StandardMessageCodec::encodeMessage(EncodableValue(built)));
    ASSERT_TRUE(builtBack.isOk()) << builtBack.error();
    EXPECT_TRUE(builtBack.value() == EncodableValue(built));
}

} // namespace codec_keys_test
