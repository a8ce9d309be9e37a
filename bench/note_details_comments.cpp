// The post detail's comment thread at its largest: the 1,000th page of 10 top-level comments with 3 replies
// each merged into a NoteDetailsImageVm that holds 9,990 entries (each comment read from the page's JSON,
// reply markers built, the entries appended, a list's insert signal delivered), then one reply the user has
// just sent placed under the 5,000th entry; against std::vector inserts of the same records already read
// (10 appends and one insert at the front of that entry's replies). Reading the page alone is timed too.
// One run; prints the times and the ratios.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/dynamics/comments/comment_engine.h"
#include "app/dynamics/vm/note_details_image_vm.h"
#include "bench/support/comment_pages.h"
#include "bench/support/time_per_run_reporter.h"

namespace {

constexpr int kPages = 1000;
constexpr int kPerPage = 10;
constexpr int kReplies = 3;
constexpr int kTargetEntry = 4999; // the 5,000th
constexpr int kIterations = 10;

std::map<std::string, double> g_ns;

Json benchPage(int page)
{
    return bench_comments::page(page, kPerPage, kReplies);
}

const std::vector<Json> &pages()
{
    static const std::vector<Json> all = [] {
        std::vector<Json> out;
        out.reserve(kPages);
        for (int p = 1; p <= kPages; ++p)
            out.push_back(benchPage(p));
        return out;
    }();
    return all;
}

// The reply just sent, as the service answers it, under the 5,000th entry.
Comment sentReply()
{
    Json reply = bench_comments::comment(9000000, 1000000 + kTargetEntry, 7);
    reply["targetReplyUid"] = nullptr;
    reply["targetReplyNickname"] = nullptr;
    return *Comment::fromJson(reply);
}

// A view-model holding the first 999 pages, with a list's row counter on its insert signals.
std::unique_ptr<NoteDetailsImageVm> heldViewModel(int *rows)
{
    auto vm = std::make_unique<NoteDetailsImageVm>();
    for (int p = 0; p < kPages - 1; ++p)
        vm->mergeCommentPage(pages()[std::size_t(p)]);
    QObject::connect(vm->commentEngine(), &CommentEngine::commentsInserted,
                     [rows](int, int count) { *rows += count; });
    QObject::connect(vm->commentEngine(), &CommentEngine::repliesInserted,
                     [rows](int, int, int count) { *rows += count; });
    return vm;
}

void viewModelMerge(benchmark::State &state)
{
    const Json &last = pages().back();
    for (auto _ : state) {
        state.PauseTiming();
        int rows = 0;
        std::unique_ptr<NoteDetailsImageVm> vm = heldViewModel(&rows);
        Comment reply = sentReply();
        state.ResumeTiming();
        vm->mergeCommentPage(last);
        vm->placeSentComment(std::move(reply));
        state.PauseTiming();
        const auto &entries = vm->comments();
        if (entries.size() != std::size_t(kPages * kPerPage) || rows != kPerPage + 1 ||
            entries[kTargetEntry].replies.size() != kReplies + 1) {
            state.SkipWithError("the page or the reply did not land");
            break;
        }
        vm.reset();
        state.ResumeTiming();
    }
}

void vectorInserts(benchmark::State &state)
{
    // The same records, already read: the held entries and the last page as the view-model has them.
    int rows = 0;
    std::unique_ptr<NoteDetailsImageVm> vm = heldViewModel(&rows);
    const std::vector<CommentVO> held = vm->comments();
    vm->mergeCommentPage(pages().back());
    const std::vector<CommentVO> page(vm->comments().end() - kPerPage, vm->comments().end());
    vm.reset();
    Comment sent = sentReply();
    for (auto _ : state) {
        state.PauseTiming();
        // Grown as a list grows (a copy would hold no spare room and reallocate at the first append).
        std::vector<CommentVO> entries;
        for (const CommentVO &entry : held)
            entries.push_back(entry);
        std::vector<CommentVO> incoming = page;
        Comment reply = sent;
        state.ResumeTiming();
        for (CommentVO &entry : incoming)
            entries.push_back(std::move(entry));
        std::vector<Comment> &replies = entries[kTargetEntry].replies;
        replies.insert(replies.begin(), std::move(reply));
        benchmark::DoNotOptimize(entries.data());
        state.PauseTiming();
        entries.clear();
        state.ResumeTiming();
    }
}

void readPageOnly(benchmark::State &state)
{
    const Json &last = pages().back();
    for (auto _ : state) {
        std::vector<Comment> read;
        for (const Json &element : last.at("lists"))
            read.push_back(*Comment::fromJson(element));
        benchmark::DoNotOptimize(read.data());
    }
}

BENCHMARK(viewModelMerge)->Unit(benchmark::kMicrosecond)->Iterations(kIterations);
BENCHMARK(vectorInserts)->Unit(benchmark::kMicrosecond)->Iterations(kIterations);
BENCHMARK(readPageOnly)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TimePerRunReporter reporter(g_ns, 1e9);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto vm = g_ns.find("viewModelMerge");
    const auto vec = g_ns.find("vectorInserts");
    const auto read = g_ns.find("readPageOnly");
    if (vm == g_ns.end() || vec == g_ns.end() || read == g_ns.end()) {
        std::printf("a benchmark did not run\n");
        return 1;
    }
    std::printf(
        "page %d of %d comments with %d replies each into %d held entries, then one reply under entry "
        "%d: view-model %.1f us; std::vector inserts of the read records %.1f us (ratio %.2f); "
        "reading the page alone %.1f us (view-model less reading: ratio %.2f)\n",
        kPages, kPerPage, kReplies, (kPages - 1) * kPerPage, kTargetEntry + 1, vm->second / 1e3,
        vec->second / 1e3, vm->second / vec->second, read->second / 1e3,
        (vm->second - read->second) / vec->second);
    return 0;
}
