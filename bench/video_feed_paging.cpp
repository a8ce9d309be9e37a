// The video feed paged through 1,000 posts (the opened one, then 50 pages of 20 asked of the in-process
// service as the feed nears the end) with players that open on the next turn and decode nothing: the time per
// page change (view record, list pages, pages built, players made and released) and the most pages and
// players alive at once (above 3 is a fault), against a VerticalPager paging 1,000 blank pages. Times and
// their ratio in one run, by the wall clock and by this thread's processor time (the service answers on this
// thread too; on the shared machine the wall clock mostly measures how long other processes held the
// processor).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/components/vertical_pager.h"
#include "app/utils/app_state.h"
#include "app/video_feed/video_feed_view.h"
#include "app/video_feed/vm/video_feed_vm.h"
#include "bench/support/next_turn_players.h"
#include "bench/support/signed_in_service.h"
#include "bench/support/thread_cost.h"
#include "bench/support/time_per_run_reporter.h"
#include "devservice/notes_endpoints.h"
#include "engine/plugin_registrar.h"

namespace {

using bench_cost::threadCpuMs;

constexpr int kPosts = 1000;

std::unique_ptr<DevService> g_service;
std::map<std::string, double> g_msPerRun;
int g_peakItems = 0;
int g_peakPlayers = 0;
int g_pagesReached = 0;
double g_feedCpuMs = 0;
double g_blankCpuMs = 0;

void runUntil(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

void feed(benchmark::State &state)
{
    for (auto _ : state) {
        const double cpu = threadCpuMs();
        bench_support::liveCounts() = {};
        DynamicsDetailEntity opened;
        opened.id = 1;
        VideoFeedView view({opened}, VideoFeedVm::kModeDynamics);
        view.resize(360, 640);
        view.show();
        runUntil([&] { return view.vm()->posts.size() >= 20; });
        int handled = -1;
        QObject::connect(&view, &VideoFeedView::pageChangeHandled, &view,
                         [&](int index) { handled = index; });
        int page = 1;
        for (; page < int(view.vm()->posts.size()); ++page) {
            view.pager()->jumpToPage(page);
            runUntil([&] { return handled == page && !view.vm()->isLoadingMore; });
            g_peakItems = std::max(g_peakItems, int(view.items().size()));
        }
        g_pagesReached = page;
        g_peakPlayers = bench_support::liveCounts().peak;
        g_feedCpuMs = threadCpuMs() - cpu;
    }
}

void blankPages(benchmark::State &state)
{
    for (auto _ : state) {
        const double cpu = threadCpuMs();
        VerticalPager pager;
        pager.resize(360, 640);
        pager.setBuilder([](int) { return new QWidget; });
        pager.setPageCount(kPosts);
        pager.show();
        for (int page = 1; page < kPosts; ++page) {
            pager.jumpToPage(page);
            QCoreApplication::processEvents();
        }
        g_blankCpuMs = threadCpuMs() - cpu;
    }
}

BENCHMARK(feed)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(blankPages)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    bench_support::useHome(home);
    QApplication app(argc, argv);
    g_service = bench_support::startSignedIn(home, QStringLiteral("b1"), QStringLiteral("13800000058"));
    if (!g_service) {
        std::fprintf(stderr, "the devservice did not start\n");
        return 1;
    }
    QList<Json> posts;
    for (int id = 1; id <= kPosts; ++id)
        posts << Json{
            {"id", id},
            {"type", 2},
            {"fileUrls", Json::array({"https://cdn.example.com/c/" + std::to_string(id) + ".jpg",
                                      "https://cdn.example.com/v/" + std::to_string(id) + ".mp4"})}};
    NotesEndpoints::of(*g_service).setPosts(QStringLiteral("b2"), posts);
    g_msPerRun = bench_support::runWithNextTurnPlayers(argc, argv);
    const auto feedMs = g_msPerRun.find("feed");
    const auto blankMs = g_msPerRun.find("blankPages");
    if (feedMs == g_msPerRun.end() || blankMs == g_msPerRun.end()) {
        std::printf("a benchmark did not run\n");
        return 1;
    }
    const double changes = kPosts - 1;
    std::printf(
        "%d posts: the feed reached page %d, %.3f ms a page change, pages alive at most %d, players alive "
        "at most %d%s; a pager of blank pages %.3f ms a page; feed / blank: %.1f; processor time of this "
        "thread: %.3f ms a page change, blank %.3f ms a page\n",
        kPosts, g_pagesReached, feedMs->second / changes, g_peakItems, g_peakPlayers,
        g_peakItems > 3 || g_peakPlayers > 3 ? " -- ABOVE 3" : "", blankMs->second / changes,
        feedMs->second / blankMs->second, g_feedCpuMs / changes, g_blankCpuMs / changes);
    g_service.reset();
    return 0;
}
