// One page of 20 history records merged into a records viewer that holds 10,000 (ChatLookRecordVm::
// acceptPage with the viewer's row model attached: ordering the page, time marks, evidence ticks, the check
// against every fingerprint already shown, the insertion and the row signals), at the older end (queryStatus
// 2) and at the newer end (3), against a plain std::vector append of the same 20 records. Prints the times
// and the ratios.
//
// The viewer grows by a page per iteration; every 100 pages it is rebuilt at 10,000 records outside the
// timing, so the measured merges always meet between 10,000 and 12,000 records.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/views/chat/chat_look_record_model.h"
#include "app/views/chat/chat_look_record_vm.h"
#include "bench/support/time_per_run_reporter.h"

namespace {

constexpr int kHeld = 10000;
constexpr int kPageSize = 20;
constexpr int kPagesPerCycle = 100;
constexpr std::int64_t kT0 = 1'700'000'000'000;

std::map<std::string, double> g_nsPerPage;

ChatRecord benchRecord(const QString &fp, std::int64_t date)
{
    ChatRecord r;
    r.fingerPrintOfProtocal = fp;
    r.date = date;
    r.msgType = 0;
    r.chatType = 0;
    r.senderId = QStringLiteral("peer");
    r.destUid = QStringLiteral("me");
    r.text = QStringLiteral("一条历史消息 %1").arg(fp);
    return r;
}

// The pages the timed loop merges, newest record first as the service answers; fingerprints unlike the held
// ones, so every record is new.
const std::vector<std::vector<ChatRecord>> &freshPages()
{
    static const std::vector<std::vector<ChatRecord>> pages = [] {
        std::vector<std::vector<ChatRecord>> out(kPagesPerCycle);
        for (int p = 0; p < kPagesPerCycle; ++p) {
            for (int i = 0; i < kPageSize; ++i) {
                const int n = p * kPageSize + i;
                out[std::size_t(p)].push_back(benchRecord(QStringLiteral("fresh-%1").arg(n), kT0 - n * 1000));
            }
        }
        return out;
    }();
    return pages;
}

const std::vector<ChatRecord> &heldRecords()
{
    static const std::vector<ChatRecord> held = [] {
        std::vector<ChatRecord> out;
        for (int i = 0; i < kHeld; ++i)
            out.push_back(benchRecord(QStringLiteral("held-%1").arg(i), kT0 + (kHeld - i) * 30'000));
        return out;
    }();
    return held;
}

struct Viewer {
    std::unique_ptr<ChatLookRecordVm> vm;
    std::unique_ptr<ChatLookRecordModel> model;
};

Viewer buildViewer()
{
    Viewer v;
    v.vm = std::make_unique<ChatLookRecordVm>();
    v.vm->setTargetId(QStringLiteral("peer"), 0);
    v.model = std::make_unique<ChatLookRecordModel>(v.vm.get());
    const auto &held = heldRecords();
    for (int at = 0; at < kHeld; at += kPageSize)
        v.vm->acceptPage(std::vector<ChatRecord>(held.begin() + at, held.begin() + at + kPageSize), 2,
                         QString());
    return v;
}

void vectorAppend(benchmark::State &state)
{
    const auto &pages = freshPages();
    std::vector<ChatRecord> list(heldRecords());
    int page = 0;
    for (auto _ : state) {
        if (page == kPagesPerCycle) {
            state.PauseTiming();
            list.resize(kHeld);
            page = 0;
            state.ResumeTiming();
        }
        const auto &records = pages[std::size_t(page++)];
        list.insert(list.end(), records.begin(), records.end());
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["held"] = double(list.size());
}

void viewerMerge(benchmark::State &state, int queryStatus)
{
    const auto &pages = freshPages();
    Viewer viewer = buildViewer();
    int page = 0;
    for (auto _ : state) {
        if (page == kPagesPerCycle) {
            state.PauseTiming();
            viewer = buildViewer();
            page = 0;
            state.ResumeTiming();
        }
        const int added = viewer.vm->acceptPage(pages[std::size_t(page++)], queryStatus, QString());
        if (added != kPageSize) {
            state.SkipWithError("the page was not merged whole");
            break;
        }
    }
    state.counters["rows"] = double(viewer.model->rowCount());
}

void viewerMergeOlder(benchmark::State &state)
{
    viewerMerge(state, 2);
}

void viewerMergeNewer(benchmark::State &state)
{
    viewerMerge(state, 3);
}

BENCHMARK(vectorAppend)->Unit(benchmark::kMicrosecond);
BENCHMARK(viewerMergeOlder)->Unit(benchmark::kMicrosecond);
BENCHMARK(viewerMergeNewer)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TimePerRunReporter reporter(g_nsPerPage, 1e9);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto plain = g_nsPerPage.find("vectorAppend");
    const auto older = g_nsPerPage.find("viewerMergeOlder");
    const auto newer = g_nsPerPage.find("viewerMergeNewer");
    if (plain == g_nsPerPage.end() || older == g_nsPerPage.end() || newer == g_nsPerPage.end()) {
        std::printf("a benchmark did not run\n");
        return 1;
    }
    std::printf(
        "a page of %d into %d records: std::vector append %.2f us; viewer merge at the older end %.2f us "
        "(ratio %.2f), at the newer end %.2f us (ratio %.2f)\n",
        kPageSize, kHeld, plain->second / 1e3, older->second / 1e3, older->second / plain->second,
        newer->second / 1e3, newer->second / plain->second);
    return 0;
}
