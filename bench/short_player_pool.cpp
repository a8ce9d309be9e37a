// The episode pager's player pool over a walk of 1,000 episodes paged one by one, then 50 random jumps.
//
// With players that open on the next turn of the event loop: the time per page change of the pager (window,
// pool, watch record against the in-process service) and the most players alive at once (above 3 is a fault),
// against the same walk making and releasing one player per page without a pool. Ratio pool / one per page.
//
// With the real player (builds with the tests' clip writer; TELVI_BENCH_REAL_STEPS shortens the walk): every
// step waits for a frame of the current episode; the most players alive and the peak resident memory, against
// one player playing the same clip for as long. Bounded at 10 minutes.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/components/vertical_pager.h"
#include "app/components/video_player.h"
#include "app/utils/app_state.h"
#include "app/views/short/controller/short_play_controller.h"
#include "app/views/short/play/short_play_view.h"
#include "app/views/short/play/short_player_pool.h"
#include "bench/support/next_turn_players.h"
#include "bench/support/signed_in_service.h"
#include "bench/support/time_per_run_reporter.h"
#include "devservice/dev_service.h"
#include "devservice/oss_bucket.h"
#include "devservice/short_play_endpoints.h"
#include "engine/plugin_registrar.h"
#include "engine/services/video_playback_service.h"
#ifdef TELVI_BENCH_REAL_PLAYER
#include "plugins/video_playback_plugin.h"
#include "tests/support/video_clips.h"
#endif

namespace {

constexpr int kEpisodes = 1000;
constexpr int kJumps = 50;
constexpr qint64 kRealBoundMs = 10 * 60 * 1000;

std::unique_ptr<DevService> g_service;
std::map<std::string, double> g_msPerRun;
int g_peakLive = 0;
int g_peakPooled = 0;
int g_baselinePeakLive = 0;

// Wraps a factory and counts its players alive.
class CountingPlayers : public VideoPlayerFactory {
public:
    explicit CountingPlayers(std::shared_ptr<VideoPlayerFactory> inner) : m_inner(std::move(inner)) {}
    std::unique_ptr<VideoPlaybackService> createPlayer() override
    {
        std::unique_ptr<VideoPlaybackService> player = m_inner->createPlayer();
        if (player) {
            bench_support::liveCounts().peak =
                std::max(bench_support::liveCounts().peak, ++bench_support::liveCounts().live);
            QObject::connect(player.get(), &QObject::destroyed, [] { --bench_support::liveCounts().live; });
        }
        return player;
    }

private:
    std::shared_ptr<VideoPlayerFactory> m_inner;
};

void runUntil(const std::function<bool()> &done, qint64 boundMs = -1)
{
    QDeadlineTimer deadline(boundMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(boundMs));
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

// The walk: every page one by one, then jumps to pages picked with a fixed seed.
std::vector<int> walk(int episodes)
{
    std::vector<int> pages;
    for (int i = 1; i < episodes; ++i)
        pages.push_back(i);
    QRandomGenerator random(1071);
    int at = episodes - 1;
    for (int i = 0; i < kJumps; ++i) {
        int next = at;
        while (std::abs(next - at) <= 1)
            next = int(random.bounded(episodes));
        pages.push_back(next);
        at = next;
    }
    return pages;
}

void seed(int episodes, const QString &videoUrl)
{
    Json list = Json::array();
    for (int i = 0; i < episodes; ++i)
        list.push_back(Json{
            {"id", 1 + i},
            {"shortId", "42"},
            {"episodesId", "e" + std::to_string(i)},
            {"fileUrls", videoUrl.isEmpty()
                             ? (g_service->baseUrl() + QStringLiteral("/short/%1.mp4").arg(i)).toStdString()
                             : videoUrl.toStdString()}});
    DevService::Request request;
    request.method = "POST";
    request.path = QStringLiteral("devservice/shortplay");
    request.json = Json{{"dramas", Json::array({Json{{"id", 42}, {"name", "bench"}}})}, {"episodes", list}};
    ShortPlayEndpoints::of(*g_service).handle(request);
}

ShortHomeListDetailEntity drama()
{
    ShortHomeListDetailEntity d;
    d.id = 42;
    return d;
}

// Pages the pager through `pages`; each step ends when the page change has run all its steps and, with
// `frames`, when the current player has handed over a frame. Answers the steps done.
int pageThrough(ShortPlayView &view, const std::vector<int> &pages, bool frames, qint64 boundMs,
                qint64 *peakKb);

qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

int pageThrough(ShortPlayView &view, const std::vector<int> &pages, bool frames, qint64 boundMs,
                qint64 *peakKb)
{
    QElapsedTimer clock;
    clock.start();
    int handled = -1;
    QObject::connect(&view, &ShortPlayView::pageChangeHandled, &view, [&](int index) { handled = index; });
    int done = 0;
    for (const int page : pages) {
        handled = -1;
        view.pager()->jumpToPage(page);
        runUntil(
            [&] {
                if (handled != page)
                    return false;
                if (!frames)
                    return true;
                VideoPlayer *player = view.currentPlayer();
                return player && !player->currentFrame().isNull();
            },
            std::max<qint64>(1, boundMs - clock.elapsed()));
        g_peakPooled = std::max(g_peakPooled, view.pool()->size());
        if (peakKb)
            *peakKb = std::max(*peakKb, residentKb());
        if (handled != page || clock.elapsed() >= boundMs)
            break;
        ++done;
    }
    return done;
}

void throughThePool(benchmark::State &state)
{
    const std::vector<int> pages = walk(kEpisodes);
    for (auto _ : state) {
        bench_support::liveCounts() = {};
        ShortPlayView view(drama());
        view.resize(360, 640);
        view.show();
        runUntil(
            [&] { return view.controller()->episodes.size() == size_t(kEpisodes) && view.currentPlayer(); });
        const int done = pageThrough(view, pages, false, kRealBoundMs, nullptr);
        if (done != int(pages.size()))
            state.SkipWithError("a page change did not finish");
        g_peakLive = bench_support::liveCounts().peak;
    }
    state.counters["page changes"] = double(pages.size());
}

QCoro::Task<void> onePerPage(const std::vector<int> &pages, bool *done)
{
    std::unique_ptr<VideoPlayer> current;
    for (const int page : pages) {
        std::unique_ptr<VideoPlayer> next =
            VideoPlayer::create(QUrl(g_service->baseUrl() + QStringLiteral("/short/%1.mp4").arg(page)));
        auto opening = next->initialize();
        co_await std::move(opening);
        if (current) {
            auto releasing = current->release();
            co_await std::move(releasing);
        }
        current = std::move(next);
        current->play();
    }
    *done = true;
}

void onePlayerPerPage(benchmark::State &state)
{
    const std::vector<int> pages = walk(kEpisodes);
    for (auto _ : state) {
        bench_support::liveCounts() = {};
        bool done = false;
        auto walking = onePerPage(pages, &done);
        runUntil([&] { return done; });
        g_baselinePeakLive = bench_support::liveCounts().peak;
    }
}

BENCHMARK(throughThePool)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(onePlayerPerPage)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

#ifdef TELVI_BENCH_REAL_PLAYER
void realWalk(const QString &clipUrl)
{
    PluginRegistrar real;
    RegisterVideoPluginsWith(real);
    auto counting = std::make_shared<CountingPlayers>(real.service<VideoPlayerFactory>());
    PluginRegistrar host;
    host.registerService<VideoPlayerFactory>(counting);
    app_state::setHost(nullptr, &host);

    int steps = kEpisodes - 1 + kJumps;
    if (const int asked = qEnvironmentVariableIntValue("TELVI_BENCH_REAL_STEPS"); asked > 0)
        steps = std::min(steps, asked);
    std::vector<int> pages = walk(kEpisodes);
    pages.resize(size_t(steps));

    // One player playing the clip for as long as the walk takes.
    bench_support::liveCounts() = {};
    QElapsedTimer clock;
    clock.start();
    qint64 walkMs = 0, walkPeakKb = 0, walkStartKb = 0, baselinePeakKb = 0, baselineStartKb = 0;
    int done = 0, walkPeakLive = 0;
    {
        walkStartKb = residentKb();
        ShortPlayView view(drama());
        view.resize(360, 640);
        view.show();
        runUntil([&] { return view.currentPlayer() && !view.currentPlayer()->currentFrame().isNull(); },
                 60000);
        done = pageThrough(view, pages, true, kRealBoundMs, &walkPeakKb);
        walkMs = clock.elapsed();
        walkPeakLive = bench_support::liveCounts().peak;
    }
    runUntil([] { return bench_support::liveCounts().live == 0; }, 10000);
    {
        baselineStartKb = residentKb();
        std::unique_ptr<VideoPlayer> one = VideoPlayer::create(QUrl(clipUrl));
        bool ready = false;
        auto opening = [](VideoPlayer *player, bool *ok) -> QCoro::Task<void> {
            auto initializing = player->initialize();
            co_await std::move(initializing);
            *ok = true;
        }(one.get(), &ready);
        runUntil([&] { return ready; }, 60000);
        one->setLooping(true);
        one->play();
        QElapsedTimer playing;
        playing.start();
        while (playing.elapsed() < walkMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 100);
            baselinePeakKb = std::max(baselinePeakKb, residentKb());
        }
    }
    std::printf(
        "real player: %d of %zu steps in %.1f s (%.1f ms a step); players alive at most %d (one playing: "
        "1); resident at most %.1f MB (from %.1f MB) against one player playing as long %.1f MB (from "
        "%.1f MB); ratio %.2f\n",
        done, pages.size(), walkMs / 1000.0, done ? double(walkMs) / done : 0.0, walkPeakLive,
        walkPeakKb / 1024.0, walkStartKb / 1024.0, baselinePeakKb / 1024.0, baselineStartKb / 1024.0,
        baselinePeakKb ? double(walkPeakKb) / double(baselinePeakKb) : 0.0);
    app_state::setHost(nullptr, nullptr);
}
#endif

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    bench_support::useHome(home);
    QApplication app(argc, argv);
    g_service = bench_support::startSignedIn(home, QStringLiteral("b1"), QStringLiteral("13800000057"));
    if (!g_service) {
        std::fprintf(stderr, "the devservice did not start\n");
        return 1;
    }
    // Small files for the ones fetched ahead.
    for (int i = 0; i < kEpisodes; ++i)
        OssBucket::of(*g_service)
            .putObject(QStringLiteral("short/%1.mp4").arg(i), {"video/mp4", QByteArray(1024, 'v'), "", ""});
    seed(kEpisodes, QString());

    g_msPerRun = bench_support::runWithNextTurnPlayers(argc, argv);
    const auto pool = g_msPerRun.find("throughThePool");
    const auto plain = g_msPerRun.find("onePlayerPerPage");
    if (pool == g_msPerRun.end() || plain == g_msPerRun.end()) {
        std::printf("a benchmark did not run\n");
        return 1;
    }
    const double changes = kEpisodes - 1 + kJumps;
    std::printf(
        "%d episodes paged one by one, then %d jumps: the pager %.3f ms a page change, players alive at "
        "most %d (pooled at most %d)%s; one player made and released per page %.3f ms a page (alive at "
        "most %d); pager / one per page: %.2f\n",
        kEpisodes, kJumps, pool->second / changes, g_peakLive, g_peakPooled,
        g_peakLive > ShortPlayerPool::kLimit ? " -- ABOVE THE LIMIT" : "", plain->second / changes,
        g_baselinePeakLive, pool->second / plain->second);

#ifdef TELVI_BENCH_REAL_PLAYER
    video_clips::Spec spec;
    spec.seconds = 2.0;
    spec.width = 240;
    spec.height = 320;
    spec.indexFirst = true;
    const QString path = home.filePath(QStringLiteral("clip.mp4"));
    if (const QString failed = video_clips::write(path, spec); !failed.isEmpty()) {
        std::printf("real player: no clip (%s)\n", qPrintable(failed));
    } else {
        QFile clip(path);
        clip.open(QIODevice::ReadOnly);
        OssBucket::of(*g_service)
            .putObject(QStringLiteral("short/clip.mp4"), {"video/mp4", clip.readAll(), "", ""});
        const QString clipUrl = g_service->baseUrl() + QStringLiteral("/short/clip.mp4");
        seed(kEpisodes, clipUrl);
        realWalk(clipUrl);
    }
#else
    std::printf("real player: not measured (this build has no media plugins for benchmarks)\n");
#endif
    g_service.reset();
    return 0;
}
