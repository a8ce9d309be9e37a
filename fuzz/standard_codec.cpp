// Untrusted bytes through the standard codec: a whole message, a method call and a method reply. Whatever
// decodes must encode to bytes that decode to an equal value and encode to the same bytes again, and
// comparing map keys must stay within a budget proportional to the input (an exception past the budget ends
// the run as a crash).
#include <QByteArray>

#include <bit>
#include <cstddef>
#include <cstdint>

#include "engine/standard_message_codec.h"
#include "engine/standard_method_codec.h"
#include "fuzz/fuzz_check.h"

namespace {

// Inserting n keys into a map takes O(n log n) comparisons, each no longer than the shorter key.
std::uint64_t comparisonBudget(std::size_t size)
{
    return 8 * std::uint64_t(size + 1) * std::uint64_t(std::bit_width(size) + 1) + 64;
}

void checkMessage(const QByteArray &bytes)
{
    const CodecResult<EncodableValue> value = StandardMessageCodec::decodeMessage(bytes);
    if (!value.isOk()) {
        FUZZ_CHECK(!value.error().empty());
        return;
    }
    const QByteArray encoded = StandardMessageCodec::encodeMessage(value.value());
    const CodecResult<EncodableValue> again = StandardMessageCodec::decodeMessage(encoded);
    FUZZ_CHECK(again.isOk());
    FUZZ_CHECK(again.value() == value.value());
    FUZZ_CHECK(StandardMessageCodec::encodeMessage(again.value()) == encoded);
}

void checkMethodCall(const QByteArray &bytes)
{
    const CodecResult<MethodCall> call = StandardMethodCodec::decodeMethodCall(bytes);
    if (!call.isOk())
        return;
    const QByteArray encoded = StandardMethodCodec::encodeMethodCall(call.value());
    const CodecResult<MethodCall> again = StandardMethodCodec::decodeMethodCall(encoded);
    FUZZ_CHECK(again.isOk());
    FUZZ_CHECK(again.value() == call.value());
    FUZZ_CHECK(StandardMethodCodec::encodeMethodCall(again.value()) == encoded);
}

void checkResponse(const QByteArray &bytes)
{
    const CodecResult<MethodResponse> response = StandardMethodCodec::decodeResponse(bytes);
    if (!response.isOk())
        return;
    const QByteArray encoded = StandardMethodCodec::encodeResponse(response.value());
    const CodecResult<MethodResponse> again = StandardMethodCodec::decodeResponse(encoded);
    FUZZ_CHECK(again.isOk());
    FUZZ_CHECK(again.value() == response.value());
    FUZZ_CHECK(StandardMethodCodec::encodeResponse(again.value()) == encoded);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // No copy: a read past the end of the input is a read past libFuzzer's buffer, which ASan reports.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    EncodableCompareCounter budget(comparisonBudget(size));
    checkMessage(bytes);
    checkMethodCall(bytes);
    checkResponse(bytes);
    return 0;
}
