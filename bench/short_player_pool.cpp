// The episode pager's player pool over a walk of 1,000 episodes paged one by one, then 50 random jumps.
//
// With players that open on the next turn of the event loop: the time per page change of the pager (window,
// pool, watch record against the in-process service) and the most players alive at once (above 3 is a fault),
// against the same walk making and releasing one player per page without a pool. Ratio pool / one per page.
//
// With the real player (builds with the tests' clip writer), each measurement in a process of its own: the
// pager opened, paged through TELVI_BENCH_REAL_STEPS episodes (150 unless set; every step waits for a frame
// of the current episode) and closed, one move at a time and three quick moves at a time; the resident memory
// before opening, at most while open and after closing (the players released), against the goals (+150 MB
// open, +20 MB closed), and the same once more without returning freed memory to the system, to show what
// that buys. The baseline, one player playing the same clip for as long, runs in a fresh process too. Each
// bounded at 10 minutes. The stand-in service runs in the process that starts the measuring ones (it stores
// and serves the clip, holds the episodes and answers while each runs), so a measuring process holds only the
// client, as a real client talking to a remote service does. The players run in the video host, as the app's
// do (plugins/remote_video_player.h), with a grace of 200 ms: every memory figure is the measuring process's
// resident memory and its video host's together (the host's 0 once it has quit, which the figure after
// closing waits for), and both are printed apart too. One walk runs the players in the measuring process, as
// before the video host, to compare.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/components/vertical_pager.h"
#include "app/components/video_player.h"
#include "app/utils/app_state.h"
#include "app/utils/memory_return.h"
#include "app/views/short/controller/short_play_controller.h"
#include "app/views/short/play/short_play_view.h"
#include "app/views/short/play/short_player_pool.h"
#include "bench/support/next_turn_players.h"
#include "bench/support/signed_in_service.h"
#include "bench/support/time_per_run_reporter.h"
#include "devservice/account_endpoints.h"
#include "devservice/dev_service.h"
#include "devservice/oss_bucket.h"
#include "devservice/short_play_endpoints.h"
#include "engine/plugin_registrar.h"
#include "engine/services/video_playback_service.h"
#ifdef TELVI_BENCH_REAL_PLAYER
#include "plugins/remote_video_player.h"
#include "plugins/video_playback_plugin.h"
#include "tests/support/video_clips.h"
#endif

namespace {

constexpr int kEpisodes = 1000;
constexpr int kJumps = 50;
constexpr qint64 kRealBoundMs = 10 * 60 * 1000;
// A step of the real player's walks that shows no frame within this has failed.
constexpr qint64 kStepBoundMs = 30 * 1000;
const QString kUid = QStringLiteral("b1");
const QString kPhone = QStringLiteral("13800000057");
// The signed-in user's token, handed from the process running the service to the measuring ones.
constexpr const char *kTokenVariable = "TELVI_BENCH_CLIENT_TOKEN";

std::unique_ptr<DevService> g_service;
std::map<std::string, double> g_msPerRun;
int g_peakLive = 0;
int g_peakPooled = 0;
int g_baselinePeakLive = 0;
// The real player's walks: the pager opened, paged a little and closed once before the measured visit.
bool g_warm = false;
// The real player's walks: the players in this process instead of the video host.
bool g_inProcess = false;
// How long the video host stays after the last player in the measuring processes.
constexpr int kHostGraceMs = 200;
#ifdef TELVI_BENCH_REAL_PLAYER
// The measuring process's players, run by the video host (unless g_inProcess).
std::shared_ptr<RemoteVideoPlayers> g_remote;
#endif
// The most resident memory seen of this process and of its video host, in kB.
qint64 g_clientPeakKb = 0;
qint64 g_hostPeakKb = 0;
// The largest resident sum seen, and the largest proportional share read at such a moment.
qint64 g_residentPeakSeenKb = 0;
qint64 g_proportionalPeakKb = 0;
// The host's anonymous and file-backed resident kB and its threads when it was largest.
qint64 g_hostPeakParts[3] = {};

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

// A line of /proc/self/status in kB ("VmRSS", "RssAnon", "RssFile"), or a count ("Threads").
qint64 statusValue(const QByteArray &name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// Resident kB of the video host (0 while none runs).
qint64 hostKb()
{
#ifdef TELVI_BENCH_REAL_PLAYER
    const qint64 pid = g_remote ? g_remote->hostPid() : 0;
    if (pid <= 0)
        return 0;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    qint64 rss = 0, parts[3] = {};
    const QByteArray names[3] = {"RssAnon:", "RssFile:", "Threads:"};
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            rss = line.mid(6).trimmed().split(' ').first().toLongLong();
        for (int i = 0; i < 3; ++i) {
            if (line.startsWith(names[i]))
                parts[i] = line.mid(names[i].size()).trimmed().split(' ').first().toLongLong();
        }
    }
    if (rss > g_hostPeakKb)
        std::copy(parts, parts + 3, g_hostPeakParts);
    return rss;
#endif
    return 0;
}

// The proportional share of resident kB (Pss: a page shared by several processes counts a share in each) of
// this process and of its video host together: the libraries both map (Qt's, the fonts) count once, where
// the sum of their resident memory counts them twice.
qint64 proportionalKb()
{
    qint64 sum = 0;
    QStringList files{QStringLiteral("/proc/self/smaps_rollup")};
#ifdef TELVI_BENCH_REAL_PLAYER
    if (const qint64 pid = g_remote ? g_remote->hostPid() : 0; pid > 0)
        files << QStringLiteral("/proc/%1/smaps_rollup").arg(pid);
#endif
    for (const QString &path : files) {
        QFile rollup(path);
        if (!rollup.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : rollup.readAll().split('\n')) {
            if (line.startsWith("Pss:"))
                sum += line.mid(4).trimmed().split(' ').first().toLongLong();
        }
    }
    return sum;
}
// The players' whole cost: this process and its video host together (the host's part also kept apart).
qint64 residentKb()
{
    const qint64 client = statusValue("VmRSS"), host = hostKb();
    g_clientPeakKb = std::max(g_clientPeakKb, client);
    g_hostPeakKb = std::max(g_hostPeakKb, host);
    // Read again whenever the resident sum reaches a new high (reading it costs more than the status).
    if (client + host > g_residentPeakSeenKb) {
        g_residentPeakSeenKb = client + host;
        g_proportionalPeakKb = std::max(g_proportionalPeakKb, proportionalKb());
    }
    return client + host;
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
// What one measuring process saw, in kB of resident memory: before it opened anything, at most while open,
// and after it closed what it opened and the players were gone.
struct RealFigures {
    qint64 beforeKb = 0, peakKb = 0, closedKb = 0, ms = 0;
    // The same apart: this process, and its video host (0 while none runs).
    qint64 clientBeforeKb = 0, clientPeakKb = 0, clientClosedKb = 0, hostBeforeKb = 0, hostPeakKb = 0,
           hostClosedKb = 0;
    // Both processes' proportional share (Pss), shared pages counted once: before, at most open, after.
    qint64 pssBeforeKb = 0, pssPeakKb = 0, pssClosedKb = 0;
    int done = 0, steps = 0, peakLive = 0, liveAfter = 0, trims = 0;
    // What stays after closing, over the figure before opening: anonymous memory, mapped files (the media
    // libraries loaded at the first player stay loaded) and threads.
    qint64 anonKb = 0, fileKb = 0;
    int threads = 0;
    QByteArray breakdown; // where what stays after closing is, in words
};

// Resident kB of the process's mappings by what they map (/proc/self/smaps): a file's path, "[heap]" (the
// allocator's main arena) or "" for anonymous mappings (the other arenas, thread stacks, what libraries map
// for themselves). `file` is a file's own pages (clean, shared with the system's page cache, dropped under
// pressure and read again), `anon` the pages copied on write (a library's relocated and written data).
struct MapUse {
    qint64 file = 0, anon = 0;
};
std::map<QByteArray, MapUse> mappings()
{
    std::map<QByteArray, MapUse> uses;
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return uses;
    MapUse *current = nullptr;
    qint64 rss = 0;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.isEmpty() || fields[0].isEmpty())
            continue;
        if (fields[0].contains('-') && !fields[0].endsWith(':')) {
            QByteArray name = fields.size() >= 6 ? fields.mid(5).join(' ') : QByteArray();
            if (name.startsWith("[stack") || name.startsWith("[anon"))
                name.clear();
            current = &uses[name];
        } else if (current && fields[0] == "Rss:") {
            rss = fields.value(1).toLongLong();
        } else if (current && fields[0] == "Anonymous:") {
            const qint64 anon = fields.value(1).toLongLong();
            current->anon += anon;
            current->file += rss - anon;
        }
    }
    // An anonymous mapping has no file pages, only its own.
    if (const auto it = uses.find(QByteArray()); it != uses.end())
        it->second.file = 0;
    return uses;
}

// The process's threads by name (/proc/self/task/*/comm), each with its count.
std::map<QByteArray, int> threadNames()
{
    std::map<QByteArray, int> names;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly))
            ++names[comm.readAll().trimmed()];
    }
    return names;
}

// Samples before opening, to be taken back from the figures after closing.
struct Parts {
    qint64 anonKb = statusValue("RssAnon");
    qint64 fileKb = statusValue("RssFile");
    qint64 threads = statusValue("Threads");
    std::map<QByteArray, int> threadNames = ::threadNames();
    std::map<QByteArray, MapUse> maps = mappings();
    // The allocator's own count over its arenas: bytes in live blocks, and bytes free but held.
    struct mallinfo2 heap = ::mallinfo2();
};

void afterClosing(RealFigures &f, const Parts &before)
{
    const Parts now;
    f.anonKb = now.anonKb - before.anonKb;
    f.fileKb = now.fileKb - before.fileKb;
    f.threads = int(now.threads - before.threads);
    // Where the growth is: the main arena, the other anonymous mappings, the libraries' written pages, and
    // the files whose pages came in (the largest named).
    qint64 heap = 0, otherAnon = 0, libraryAnon = 0;
    std::vector<std::pair<qint64, QByteArray>> files;
    for (const auto &[name, use] : now.maps) {
        const auto was = before.maps.find(name);
        const MapUse old = was == before.maps.end() ? MapUse{} : was->second;
        const qint64 anon = use.anon - old.anon, file = use.file - old.file;
        if (name == "[heap]")
            heap += anon;
        else if (name.isEmpty())
            otherAnon += anon;
        else
            libraryAnon += anon;
        if (file != 0)
            files.emplace_back(file, name.mid(name.lastIndexOf('/') + 1));
    }
    std::sort(files.begin(), files.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QByteArray named;
    for (size_t i = 0; i < files.size() && i < 5; ++i)
        named += QByteArray(i ? ", " : "") + files[i].second + ' ' +
                 QByteArray::number(files[i].first / 1024.0, 'f', 1);
    const double inUse = double(qint64(now.heap.uordblks + now.heap.hblkhd) -
                                qint64(before.heap.uordblks + before.heap.hblkhd)) /
                         1048576.0;
    const double heldFree = double(qint64(now.heap.fordblks) - qint64(before.heap.fordblks)) / 1048576.0;
    f.breakdown = QByteArray("allocator: live blocks ") + QByteArray::number(inUse, 'f', 1) +
                  " MB, free but held " + QByteArray::number(heldFree, 'f', 1) +
                  " MB; anonymous: main arena " + QByteArray::number(heap / 1024.0, 'f', 1) +
                  " MB, other anonymous mappings (arenas, thread stacks, the libraries' own) " +
                  QByteArray::number(otherAnon / 1024.0, 'f', 1) + " MB, libraries' written pages " +
                  QByteArray::number(libraryAnon / 1024.0, 'f', 1) + " MB; file pages of " +
                  QByteArray::number(qlonglong(files.size())) + " files, the largest (MB): " + named;
    QByteArray stayed;
    for (const auto &[name, count] : now.threadNames) {
        const auto was = before.threadNames.find(name);
        const int more = count - (was == before.threadNames.end() ? 0 : was->second);
        if (more > 0)
            stayed += QByteArray(stayed.isEmpty() ? "" : ", ") + name + " x" + QByteArray::number(more);
    }
    f.breakdown += "; threads that stayed: " + (stayed.isEmpty() ? QByteArray("none") : stayed);
}

// Until the video host has quit after the grace that follows the last player (and been reaped).
void waitForTheHostToGo()
{
#ifdef TELVI_BENCH_REAL_PLAYER
    runUntil([] { return !g_remote || g_remote->hostPid() == 0; }, 10000 + kHostGraceMs);
#endif
}

void settle(qint64 ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

int realSteps()
{
    int steps = 150;
    if (const int asked = qEnvironmentVariableIntValue("TELVI_BENCH_REAL_STEPS"); asked > 0)
        steps = asked;
    return std::min(steps, kEpisodes - 1);
}

// The pager opened on the drama, paged and closed. `quick`: three page moves given back to back, then a wait
// for the last one's frame; else one move at a time.
RealFigures pagerInOwnProcess(bool quick)
{
    RealFigures f;
    const int moves = realSteps();
    if (g_warm) {
        // A first visit: the media libraries and everything else a first video loads are in by the second.
        ShortPlayView view(drama());
        view.resize(360, 640);
        view.show();
        runUntil([&] { return view.currentPlayer() && !view.currentPlayer()->currentFrame().isNull(); },
                 60000);
        pageThrough(view, {1, 2, 3}, true, kStepBoundMs, nullptr);
    }
    runUntil([] { return bench_support::liveCounts().live == 0; }, 10000);
    waitForTheHostToGo();
    bench_support::liveCounts() = {};
    settle(200);
    const Parts parts;
    f.beforeKb = residentKb();
    f.clientBeforeKb = statusValue("VmRSS");
    f.hostBeforeKb = hostKb();
    f.pssBeforeKb = proportionalKb();
    g_clientPeakKb = g_hostPeakKb = g_residentPeakSeenKb = g_proportionalPeakKb = 0;
    std::fill(g_hostPeakParts, g_hostPeakParts + 3, 0);
    QElapsedTimer clock;
    clock.start();
    {
        ShortPlayView view(drama());
        view.resize(360, 640);
        view.show();
        runUntil([&] { return view.currentPlayer() && !view.currentPlayer()->currentFrame().isNull(); },
                 60000);
        f.peakKb = residentKb();
        if (!quick) {
            std::vector<int> pages;
            for (int i = 1; i <= moves; ++i)
                pages.push_back(i);
            f.steps = int(pages.size());
            f.done = pageThrough(view, pages, true, kRealBoundMs, &f.peakKb);
        } else {
            // A later move may finish before an earlier one: each move's end is kept.
            QSet<int> handled;
            QObject::connect(&view, &ShortPlayView::pageChangeHandled, &view,
                             [&](int index) { handled.insert(index); });
            f.steps = moves / 3;
            for (int at = 0; at + 3 <= moves && clock.elapsed() < kRealBoundMs; at += 3) {
                handled.clear();
                for (int move = 1; move <= 3; ++move)
                    view.pager()->jumpToPage(at + move);
                runUntil(
                    [&] {
                        f.peakKb = std::max(f.peakKb, residentKb());
                        VideoPlayer *player = view.currentPlayer();
                        return handled.contains(at + 3) && player && !player->currentFrame().isNull();
                    },
                    std::clamp<qint64>(kRealBoundMs - clock.elapsed(), 1, kStepBoundMs));
                f.peakKb = std::max(f.peakKb, residentKb());
                if (!handled.contains(at + 3) || view.currentIndex() != at + 3) {
                    std::fprintf(stderr,
                                 "the moves to page %d did not end with its frame (current page %d)\n",
                                 at + 3, view.currentIndex());
                    break;
                }
                ++f.done;
            }
        }
        f.ms = clock.elapsed();
    }
    runUntil([] { return bench_support::liveCounts().live == 0; }, 10000);
    waitForTheHostToGo();
    settle(500);
    f.clientPeakKb = g_clientPeakKb;
    f.hostPeakKb = g_hostPeakKb;
    f.closedKb = residentKb();
    f.clientClosedKb = statusValue("VmRSS");
    f.hostClosedKb = hostKb();
    f.pssPeakKb = g_proportionalPeakKb;
    f.pssClosedKb = proportionalKb();
    afterClosing(f, parts);
    f.peakLive = bench_support::liveCounts().peak;
    f.liveAfter = bench_support::liveCounts().live;
    return f;
}

// One player playing the clip for `ms`, then released.
RealFigures onePlayerInOwnProcess(const QString &clipUrl, qint64 ms)
{
    RealFigures f;
    settle(200);
    std::fill(g_hostPeakParts, g_hostPeakParts + 3, 0);
    const Parts parts;
    f.beforeKb = residentKb();
    f.clientBeforeKb = statusValue("VmRSS");
    f.hostBeforeKb = hostKb();
    f.pssBeforeKb = proportionalKb();
    g_clientPeakKb = g_hostPeakKb = g_residentPeakSeenKb = g_proportionalPeakKb = 0;
    {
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
        while (playing.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 100);
            f.peakKb = std::max(f.peakKb, residentKb());
        }
        f.ms = playing.elapsed();
        auto releasing = one->release();
        Q_UNUSED(releasing);
    }
    runUntil([] { return bench_support::liveCounts().live == 0; }, 10000);
    waitForTheHostToGo();
    memory_return::now();
    settle(500);
    f.clientPeakKb = g_clientPeakKb;
    f.hostPeakKb = g_hostPeakKb;
    f.closedKb = residentKb();
    f.clientClosedKb = statusValue("VmRSS");
    f.hostClosedKb = hostKb();
    f.pssPeakKb = g_proportionalPeakKb;
    f.pssClosedKb = proportionalKb();
    afterClosing(f, parts);
    f.peakLive = bench_support::liveCounts().peak;
    return f;
}

// Runs one measurement in a process of its own: this program again with --real-child=<role> (`arguments`)
// and what it needs to reach the service running here (`service`). The event loop runs while it waits: the
// service answers the measuring process from this thread.
std::optional<RealFigures> inFreshProcess(const QStringList &arguments, const QStringList &service)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    QEventLoop waiting;
    QObject::connect(&child, &QProcess::finished, &waiting, &QEventLoop::quit);
    QObject::connect(&child, &QProcess::errorOccurred, &waiting, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            waiting.quit();
    });
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &waiting, &QEventLoop::quit);
    bound.start(int(kRealBoundMs + 120000));
    child.start(QCoreApplication::applicationFilePath(), arguments + service);
    if (child.state() != QProcess::NotRunning)
        waiting.exec();
    if (child.state() != QProcess::NotRunning || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        child.kill();
        child.waitForFinished(10000);
        std::printf("real player: the measuring process (%s) failed\n", qPrintable(arguments.join(' ')));
        return std::nullopt;
    }
    const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
    QByteArray breakdown;
    long long apart[9] = {};
    QByteArray hostPeak;
    for (const QByteArray &line : lines) {
        if (line.startsWith("breakdown "))
            breakdown = line.mid(10);
        else if (line.startsWith("hostpeak "))
            hostPeak = line.mid(9);
        else if (line.startsWith("apart "))
            std::sscanf(line.constData(), "apart %lld %lld %lld %lld %lld %lld %lld %lld %lld", &apart[0],
                        &apart[1], &apart[2], &apart[3], &apart[4], &apart[5], &apart[6], &apart[7], &apart[8]);
    }
    for (const QByteArray &line : lines) {
        RealFigures f;
        f.breakdown = breakdown;
        long long before = 0, peak = 0, closed = 0, ms = 0, anon = 0, file = 0;
        if (std::sscanf(line.constData(), "figures %lld %lld %lld %lld %d %d %d %d %d %lld %lld %d", &before,
                        &peak, &closed, &ms, &f.done, &f.steps, &f.peakLive, &f.liveAfter, &f.trims, &anon,
                        &file, &f.threads) == 12) {
            f.anonKb = anon;
            f.fileKb = file;
            f.beforeKb = before;
            f.peakKb = peak;
            f.closedKb = closed;
            f.ms = ms;
            f.clientBeforeKb = apart[0];
            f.clientPeakKb = apart[1];
            f.clientClosedKb = apart[2];
            f.hostBeforeKb = apart[3];
            f.hostPeakKb = apart[4];
            f.hostClosedKb = apart[5];
            f.pssBeforeKb = apart[6];
            f.pssPeakKb = apart[7];
            f.pssClosedKb = apart[8];
            long long hostAnon = 0, hostFile = 0, hostThreads = 0;
            if (std::sscanf(hostPeak.constData(), "%lld %lld %lld", &hostAnon, &hostFile, &hostThreads) == 3 &&
                hostAnon + hostFile > 0)
                f.breakdown += "; the video host at its largest: anonymous " +
                               QByteArray::number(hostAnon / 1024.0, 'f', 1) + " MB, mapped files " +
                               QByteArray::number(hostFile / 1024.0, 'f', 1) + " MB, " +
                               QByteArray::number(hostThreads) + " threads";
            return f;
        }
    }
    std::printf("real player: the measuring process (%s) printed no figures\n",
                qPrintable(arguments.join(' ')));
    return std::nullopt;
}

double mb(qint64 kb)
{
    return double(kb) / 1024.0;
}

void printPager(const char *label, const RealFigures &f)
{
    const qint64 open = f.peakKb - f.beforeKb, closed = f.closedKb - f.beforeKb;
    std::printf(
        "real player, %s: %d of %d steps in %.1f s; players alive at most %d (%d after closing); "
        "resident %.1f MB before opening, at most %.1f MB open (+%.1f MB, goal <= +150: %s), %.1f MB "
        "after closing (%+.1f MB, goal <= +20: %s; anonymous %+.1f MB, mapped files %+.1f MB, threads "
        "%+d); %d trims\n",
        label, f.done, f.steps, double(f.ms) / 1000.0, f.peakLive, f.liveAfter, mb(f.beforeKb), mb(f.peakKb),
        mb(open), open <= 150 * 1024 ? "met" : "MISSED", mb(f.closedKb), mb(closed),
        closed <= 20 * 1024 ? "met" : "MISSED", mb(f.anonKb), mb(f.fileKb), f.threads, f.trims);
    // The file pages are the libraries' code and read-only data and the fonts, paged in as they are first
    // used: clean, shared with the system's page cache, dropped under memory pressure and read again. The
    // process's own memory after closing is the anonymous part.
    std::printf("  apart: this process %.1f MB before, at most %.1f MB open (%+.1f), %.1f MB after closing (%+.1f); "
                "its video host %.1f MB before, at most %.1f MB open, %.1f MB after closing\n",
                mb(f.clientBeforeKb), mb(f.clientPeakKb), mb(f.clientPeakKb - f.clientBeforeKb),
                mb(f.clientClosedKb), mb(f.clientClosedKb - f.clientBeforeKb), mb(f.hostBeforeKb),
                mb(f.hostPeakKb), mb(f.hostClosedKb));
    std::printf("  proportional share (pages both map counted once): %.1f MB before, at most %.1f MB open (%+.1f), "
                "%.1f MB after closing (%+.1f)\n",
                mb(f.pssBeforeKb), mb(f.pssPeakKb), mb(f.pssPeakKb - f.pssBeforeKb), mb(f.pssClosedKb),
                mb(f.pssClosedKb - f.pssBeforeKb));
    std::printf("  after closing, the process's own (anonymous) memory %+.1f MB, goal <= +20: %s; %s\n",
                mb(f.anonKb), f.anonKb <= 20 * 1024 ? "met" : "MISSED", f.breakdown.constData());
}

// What a lever bought: the figures with it against those without it.
void printLever(const char *lever, const RealFigures &with, const RealFigures &without)
{
    std::printf("  without %s: open +%.1f MB, closed %+.1f MB (anonymous %+.1f MB); it bought %.1f MB open, "
                "%.1f MB closed\n",
                lever, mb(without.peakKb - without.beforeKb), mb(without.closedKb - without.beforeKb),
                mb(without.anonKb), mb((without.peakKb - without.beforeKb) - (with.peakKb - with.beforeKb)),
                mb((without.closedKb - without.beforeKb) - (with.closedKb - with.beforeKb)));
}

// Stores the clip in the service's bucket and seeds the episodes to play it; answers the arguments that give
// a measuring process the service, the signed-in user and the clip, none when the clip cannot be written.
std::optional<QStringList> serveTheClip(const QTemporaryDir &home)
{
    video_clips::Spec spec;
    spec.seconds = 2.0;
    spec.width = 240;
    spec.height = 320;
    spec.indexFirst = true;
    const QString path = home.filePath(QStringLiteral("clip.mp4"));
    if (const QString failed = video_clips::write(path, spec); !failed.isEmpty()) {
        std::printf("real player: no clip (%s)\n", qPrintable(failed));
        return std::nullopt;
    }
    QFile clip(path);
    clip.open(QIODevice::ReadOnly);
    OssBucket::of(*g_service)
        .putObject(QStringLiteral("short/clip.mp4"), {"video/mp4", clip.readAll(), "", ""});
    const QString clipUrl = g_service->baseUrl() + QStringLiteral("/short/clip.mp4");
    seed(kEpisodes, clipUrl);
    // A sign-in of its own for the measuring processes, as a second device of the same user gets.
    // The token goes in the environment the measuring processes inherit, not on their command lines, which
    // every user of the machine can read.
    qputenv(kTokenVariable, AccountEndpoints::of(*g_service).issueToken(kUid).toUtf8());
    return QStringList{QStringLiteral("--api=") + g_service->baseUrl(),
                       QStringLiteral("--im=") + g_service->imEndpoint(),
                       QStringLiteral("--uid=") + kUid,
                       QStringLiteral("--phone=") + kPhone,
                       QStringLiteral("--clip=") + clipUrl};
}

void realWalks(const QTemporaryDir &home)
{
    const std::optional<QStringList> service = serveTheClip(home);
    if (!service)
        return;
    const QString paged = QStringLiteral("--real-child=paged"), quick = QStringLiteral("--real-child=quick");
    const QString noTrim = QStringLiteral("--no-trim"), noCap = QStringLiteral("--no-arena-cap");
    struct Run {
        const char *label;
        QStringList arguments;
        std::optional<RealFigures> figures = std::nullopt;
    };
    std::vector<Run> runs{
        {"paged one at a time, first visit", {paged}},
        {"three quick moves at a time, first visit", {quick}},
        {"three quick moves at a time, a visit after the first", {quick, QStringLiteral("--warm")}},
        {"paged one at a time, first visit, the players in this process", {paged, QStringLiteral("--in-process")}},
        {"the trims after each release", {quick, noTrim}},
        {"the arena cap", {quick, noCap}},
        {"either", {quick, noTrim, noCap}}};
    for (Run &run : runs)
        run.figures = inFreshProcess(run.arguments, *service);
    for (size_t i = 0; i < 4; ++i) {
        if (runs[i].figures)
            printPager(runs[i].label, *runs[i].figures);
    }
    if (runs[1].figures) {
        for (size_t i = 4; i < runs.size(); ++i) {
            if (runs[i].figures)
                printLever(runs[i].label, *runs[1].figures, *runs[i].figures);
        }
    }
    const qint64 asLong = runs[0].figures ? runs[0].figures->ms : 10000;
    if (const std::optional<RealFigures> one = inFreshProcess(
            {QStringLiteral("--real-child=one-player"), QStringLiteral("--ms=%1").arg(asLong)}, *service)) {
        std::printf("real player, baseline (a fresh process): one player playing as long (%.1f s): %.1f MB "
                    "before, at most %.1f MB (+%.1f MB), %.1f MB after releasing it (%+.1f MB: anonymous "
                    "%+.1f MB, mapped files %+.1f MB, threads %+d)",
                    double(one->ms) / 1000.0, mb(one->beforeKb), mb(one->peakKb),
                    mb(one->peakKb - one->beforeKb), mb(one->closedKb), mb(one->closedKb - one->beforeKb),
                    mb(one->anonKb), mb(one->fileKb), one->threads);
        if (runs[0].figures && one->peakKb > one->beforeKb)
            std::printf("; pager open / one player, growth over their start: %.2f",
                        double(runs[0].figures->peakKb - runs[0].figures->beforeKb) /
                            double(one->peakKb - one->beforeKb));
        std::printf("\n");
    }
}

// A measuring process, the client alone: the real player's factory counted, one role run against the
// service of the process that started it, its figures printed on one line.
int realChild(const QString &role, const QString &clipUrl, qint64 ms)
{
    PluginRegistrar real;
    if (g_inProcess) {
        RegisterVideoPluginsWith(real);
    } else {
        g_remote = std::make_shared<RemoteVideoPlayers>(RemoteVideoOptions{.graceMs = kHostGraceMs});
        real.registerService<VideoPlayerFactory>(g_remote);
    }
    auto counting = std::make_shared<CountingPlayers>(real.service<VideoPlayerFactory>());
    PluginRegistrar host;
    host.registerService<VideoPlayerFactory>(counting);
    app_state::setHost(nullptr, &host);
    bench_support::liveCounts() = {};
    RealFigures f;
    if (role == QStringLiteral("one-player"))
        f = onePlayerInOwnProcess(clipUrl, ms);
    else
        f = pagerInOwnProcess(role == QStringLiteral("quick"));
    app_state::setHost(nullptr, nullptr);
    std::printf("figures %lld %lld %lld %lld %d %d %d %d %d %lld %lld %d\n", (long long)f.beforeKb,
                (long long)f.peakKb, (long long)f.closedKb, (long long)f.ms, f.done, f.steps, f.peakLive,
                f.liveAfter, memory_return::trimCount(), (long long)f.anonKb, (long long)f.fileKb, f.threads);
    std::printf("breakdown %s\n", f.breakdown.constData());
    std::printf("apart %lld %lld %lld %lld %lld %lld %lld %lld %lld\n", (long long)f.clientBeforeKb,
                (long long)f.clientPeakKb, (long long)f.clientClosedKb, (long long)f.hostBeforeKb,
                (long long)f.hostPeakKb, (long long)f.hostClosedKb, (long long)f.pssBeforeKb,
                (long long)f.pssPeakKb, (long long)f.pssClosedKb);
    std::printf("hostpeak %lld %lld %lld\n", (long long)g_hostPeakParts[0], (long long)g_hostPeakParts[1],
                (long long)g_hostPeakParts[2]);
    g_remote.reset();
    return 0;
}
#endif

} // namespace

int main(int argc, char **argv)
{
    // A measuring process of the real player's walks: --real-child=paged|quick|one-player [--ms=<ms>]
    // [--no-trim] [--no-arena-cap] [--warm], and the service to talk to: --api=<base URL> --im=<IM endpoint>
    // --uid=<user> --phone=<phone> --clip=<the clip's URL>, the user's token in kTokenVariable.
    QString role;
    qint64 childMs = 0;
    bool noTrim = false, noArenaCap = false;
    QString apiBaseUrl, imEndpoint, clipUrl;
    bench_support::SignedInUser user;
    const std::vector<std::pair<QByteArray, QString *>> given{
        {"--api=", &apiBaseUrl},   {"--im=", &imEndpoint},    {"--uid=", &user.uid},
        {"--phone=", &user.phone}, {"--clip=", &clipUrl}};
    user.token = qEnvironmentVariable(kTokenVariable);
    std::vector<char *> rest;
    for (int i = 0; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        const auto named = std::find_if(given.begin(), given.end(), [&](const auto &option) {
            return argument.startsWith(option.first);
        });
        if (named != given.end())
            *named->second = QString::fromUtf8(argument.mid(named->first.size()));
        else if (argument.startsWith("--real-child="))
            role = QString::fromLatin1(argument.mid(13));
        else if (argument.startsWith("--ms="))
            childMs = argument.mid(5).toLongLong();
        else if (argument == "--no-trim")
            noTrim = true;
        else if (argument == "--no-arena-cap")
            noArenaCap = true;
        else if (argument == "--warm")
            g_warm = true;
        else if (argument == "--in-process")
            g_inProcess = true;
        else
            rest.push_back(argv[i]);
    }
    int restCount = int(rest.size());
    rest.push_back(nullptr);
    memory_return::setEnabled(!noTrim);
    // As the host does at its start.
    if (!noArenaCap)
        memory_return::limitArenas();

    QTemporaryDir home;
    bench_support::useHome(home);
    QApplication app(restCount, rest.data());
    if (!role.isEmpty()) {
#ifdef TELVI_BENCH_REAL_PLAYER
        // The client alone: the service runs in the process that started this one.
        if (apiBaseUrl.isEmpty() || user.token.isEmpty() || clipUrl.isEmpty()) {
            std::fprintf(stderr, "a measuring process needs --api, --uid, --phone, --clip and a token in %s\n",
                         kTokenVariable);
            return 1;
        }
        bench_support::signInClient(home, apiBaseUrl, imEndpoint, user);
        return realChild(role, clipUrl, childMs);
#else
        return 1;
#endif
    }
    g_service = bench_support::startSignedIn(home, kUid, kPhone);
    if (!g_service) {
        std::fprintf(stderr, "the devservice did not start\n");
        return 1;
    }
    // Small files for the ones fetched ahead.
    for (int i = 0; i < kEpisodes; ++i)
        OssBucket::of(*g_service)
            .putObject(QStringLiteral("short/%1.mp4").arg(i), {"video/mp4", QByteArray(1024, 'v'), "", ""});
    seed(kEpisodes, QString());

    g_msPerRun = bench_support::runWithNextTurnPlayers(restCount, rest.data());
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
    // The same service serves the measuring processes.
    realWalks(home);
#else
    std::printf("real player: not measured (this build has no media plugins for benchmarks)\n");
#endif
    g_service.reset();
    return 0;
}
