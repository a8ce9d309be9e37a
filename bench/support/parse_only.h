#pragma once

// The baseline of the list-reply and page-reading benchmarks: the JSON parsed and nothing more.

#include <benchmark/benchmark.h>

#include <QString>

#include <cstddef>
#include <string>

#include "app/utils/json_util.h"

namespace bench_reply {

// Parses `text` once an iteration; a parse that fails or does not hold `rows` items ends the run with an
// error. `counter` names the rows in the output.
inline void parseOnly(benchmark::State &state, const QString &text, int rows, const char *counter)
{
    for (auto _ : state) {
        auto parsed = json_util::parse(text);
        if (!parsed || parsed->size() != std::size_t(rows)) {
            state.SkipWithError("the reply did not parse");
            break;
        }
        benchmark::DoNotOptimize(parsed);
    }
    state.counters[counter] = rows;
}

// Parses the page `text` once an iteration, for the page-reading benchmarks' baseline.
inline void parseOnly(benchmark::State &state, const std::string &text)
{
    for (auto _ : state) {
        Json parsed = Json::parse(text);
        benchmark::DoNotOptimize(parsed);
    }
}

} // namespace bench_reply
