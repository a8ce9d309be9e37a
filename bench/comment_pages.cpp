// The comment engine reading pages: 100 pages of 10 top-level comments with 10 embedded replies each, read,
// their replies marked and appended to the thread, against Comment::fromJson of the same objects into a plain
// vector. Prints both times per run and the ratio.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>
#include <vector>

#include "app/dynamics/comments/comment_engine.h"
#include "bench/support/comment_pages.h"
#include "bench/support/paired_runs.h"

namespace {

constexpr int kPages = 100;
constexpr int kPerPage = 10;
constexpr int kReplies = 10;

const std::vector<Json> &pages()
{
    static const std::vector<Json> all = [] {
        std::vector<Json> out;
        for (int p = 1; p <= kPages; ++p)
            out.push_back(bench_comments::page(p, kPerPage, kReplies));
        return out;
    }();
    return all;
}

void enginePages(benchmark::State &state)
{
    for (auto _ : state) {
        CommentEngine engine{CommentEngine::Policy{}};
        for (const Json &page : pages())
            engine.mergeCommentPage(page);
        benchmark::DoNotOptimize(engine.comments().data());
    }
}

void plainRead(benchmark::State &state)
{
    for (auto _ : state) {
        std::vector<Comment> read;
        for (const Json &page : pages()) {
            for (const Json &element : page.at("lists")) {
                if (std::optional<Comment> comment = Comment::fromJson(element))
                    read.push_back(std::move(*comment));
            }
        }
        benchmark::DoNotOptimize(read.data());
    }
}

BENCHMARK(plainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(enginePages)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const auto runs = runPaired(argc, argv, "plainRead", "enginePages");
    if (!runs)
        return 1;
    std::printf(
        "%d pages of %d comments with %d replies each: engine %.2f ms  plain fromJson %.2f ms  ratio %.2f\n",
        kPages, kPerPage, kReplies, runs->measuredNs / 1e6, runs->baselineNs / 1e6, runs->ratio());
    return 0;
}
