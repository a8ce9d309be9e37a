// Decoding standard-codec messages whose map keys are lists nested deeply: two equal keys (the message is
// refused as a duplicate) and two keys that differ only in the innermost value (the message decodes). The
// time per message should grow with the nesting depth in a straight line.
#include <benchmark/benchmark.h>

#include <QByteArray>

#include "engine/standard_message_codec.h"

namespace {

QByteArray nestedKey(int depth, int32_t leaf)
{
    QByteArray key;
    for (int i = 0; i < depth; ++i)
        key += QByteArray::fromHex("0c01");
    key += char(StandardMessageCodec::Int32);
    key.append(reinterpret_cast<const char *>(&leaf), sizeof leaf);
    return key;
}

QByteArray mapWithNestedKeys(int depth, int32_t secondLeaf)
{
    const QByteArray null(1, char(StandardMessageCodec::Null));
    return QByteArray::fromHex("0d02") + nestedKey(depth, 7) + null + nestedKey(depth, secondLeaf) + null;
}

void decodeNestedKeys(benchmark::State &state, bool equalKeys)
{
    const QByteArray message = mapWithNestedKeys(int(state.range(0)), equalKeys ? 7 : 8);
    for (auto _ : state) {
        CodecResult<EncodableValue> decoded = StandardMessageCodec::decodeMessage(message);
        if (decoded.isOk() == equalKeys) {
            state.SkipWithError("unexpected decode outcome");
            break;
        }
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * message.size());
    state.counters["message_bytes"] = double(message.size());
}

void BM_DecodeEqualNestedKeys(benchmark::State &state)
{
    decodeNestedKeys(state, true);
}

void BM_DecodeDistinctNestedKeys(benchmark::State &state)
{
    decodeNestedKeys(state, false);
}

} // namespace

// Depth 32 is the 142-byte message that used to hang; 28 already took seconds.
BENCHMARK(BM_DecodeEqualNestedKeys)->Arg(8)->Arg(28)->Arg(32)->Arg(64)->Arg(128)->Arg(250);
BENCHMARK(BM_DecodeDistinctNestedKeys)->Arg(8)->Arg(28)->Arg(32)->Arg(64)->Arg(128)->Arg(250);

BENCHMARK_MAIN();
