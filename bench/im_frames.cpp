// Received IM frames per second through the client's whole receive path (decode, acknowledgement,
// dispatch into a listener) against plain JSON parsing of the same frames.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "app/im/global_web_socket_vm.h"
#include "app/im/im_client_platform.h"
#include "app/im/notice/chat_message_event_listener.h"
#include "app/im/web_socket_manager.h"
#include "app/utils/json_util.h"
#include "devservice/im_service.h"

namespace {

// Brings up an in-process IM service, connects the client's socket manager to it, and hands
// prebuilt frames straight to the manager's handleIncoming. The listener given to the manager
// counts the messages that come out the other end, and that count is checked against the frames
// put in. main has to connect and publish the connection through g_connected before the benchmarks
// run, because they are plain functions without arguments. The rates are picked up by a console
// reporter and compared after the run.
class CountingListener : public ChatMessageEventListener {
public:
    void onMessageReceived(const std::optional<QString> &, const std::optional<QString> &,
                           const std::optional<QString> &, std::optional<std::int64_t>) override
    {
        ++count;
    }
    std::int64_t count = 0;
};

constexpr int kFrameKinds = 64;

// Builds 64 frames that differ in sender, text and fingerprint. The index is padded to twelve
// digits in fp, so i = 5 ends in 000000000005. QoS is set for even i, which is half of the frames.
std::vector<QString> makeFrames()
{
    std::vector<QString> frames;
    for (int i = 0; i < kFrameKinds; ++i) {
        Json content = Json::object();
        content["msgType"] = 1;
        content["content"] = QStringLiteral("消息 %1: the quick brown fox jumps over the lazy dog").arg(i);
        content["sendTime"] = 1700000000000 + i;
        content["nickName"] = QStringLiteral("用户%1").arg(i);
        Protocol p;
        p.to = QStringLiteral("desktop_42");
        p.from = QStringLiteral("desktop_%1").arg(1000 + i);
        p.dataContent = json_util::dump(content);
        p.fp = QStringLiteral("2f1c6a0e-5d1b-4c8e-9a77-%1").arg(i, 12, 10, QLatin1Char('0'));
        p.type = Protocol::kData;
        p.typeu = 3;
        p.QoS = (i % 2) == 0;
        frames.push_back(p.toText());
    }
    return frames;
}

// Members are destroyed in reverse order, so the manager reference goes before the listener and
// the service it was set up with.
struct Connected {
    ImService service;
    std::shared_ptr<CountingListener> listener = std::make_shared<CountingListener>();
    std::shared_ptr<WebSocketManager> manager;

    bool start()
    {
        if (service.listen() == 0)
            return false;
        service.setRecording(false);
        // The endpoint and both timings are set before create, so they are in place when the
        // manager starts to connect. With a period of one hour, no heartbeat falls due during a
        // shorter run.
        qputenv("TELVI_IM_ENDPOINT", service.endpoint().toUtf8());
        WebSocketManager::loginAcceptanceDelay = std::chrono::milliseconds(1);
        WebSocketManager::heartbeatPeriod = std::chrono::hours(1);
        manager = WebSocketManager::create(
            ImLoginInfo{ImClientPlatform::desktop.sessionIdFor(QStringLiteral("42")), QStringLiteral("t"), 0},
            listener);
        QElapsedTimer waited;
        waited.start();
        // No event loop is running yet, so the connection can progress only while events are
        // processed here. The wait gives up after five seconds, and the short sleep keeps it from
        // spinning.
        while (!GlobalWebSocketVm::instance().isConnected() && waited.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        }
        return GlobalWebSocketVm::instance().isConnected();
    }
};

Connected *g_connected = nullptr;

void BM_ReceivePath(benchmark::State &state)
{
    const std::vector<QString> frames = makeFrames();
    // The library may call this function several times with growing iteration counts while the
    // listener keeps its total, so the check below uses the difference.
    const std::int64_t before = g_connected->listener->count;
    std::size_t i = 0;
    for (auto _ : state) {
        g_connected->manager->handleIncoming(frames[i++ % frames.size()]);
        // Let the socket drain the acknowledgements now and then, as the event loop would.
        if ((i & 1023) == 0) {
            state.PauseTiming();
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
    }
    // The frames repeat with the same fingerprints, so repeats must reach the listener too. A
    // mismatch marks the run as failed, which keeps its rate out of the reporter's map.
    if (g_connected->listener->count - before != static_cast<std::int64_t>(state.iterations()))
        state.SkipWithError("not every frame reached the listener");
    state.SetItemsProcessed(state.iterations());
}

void BM_PlainJsonParse(benchmark::State &state)
{
    const std::vector<QString> frames = makeFrames();
    std::size_t i = 0;
    for (auto _ : state) {
        std::optional<Json> parsed = json_util::parse(frames[i++ % frames.size()]);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ReceivePath);
BENCHMARK(BM_PlainJsonParse);

class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            auto it = run.counters.find("items_per_second");
            // A failed or filtered-out benchmark leaves no entry, so main reads 0 for it and skips
            // the ratio.
            if (it != run.counters.end() && !run.error_occurred)
                rates[run.benchmark_name()] = it->second.value;
        }
    }
    std::map<std::string, double> rates;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Connected connected;
    if (!connected.start()) {
        std::fprintf(stderr, "the IM connection to the in-process devservice did not come up\n");
        return 1;
    }
    g_connected = &connected;
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double receive = reporter.rates["BM_ReceivePath"];
    const double parse = reporter.rates["BM_PlainJsonParse"];
    std::printf("\nframes/s through decode, acknowledgement and dispatch: %.0f\n", receive);
    std::printf("frames/s of plain JSON parsing of the same frames:      %.0f\n", parse);
    if (receive > 0 && parse > 0)
        std::printf("receive path / plain parse: %.3f\n", receive / parse);
    // Disconnects while the service and the application object still exist; both are locals of
    // main and go away on return.
    WebSocketManager::disconnectIfPresent();
    g_connected = nullptr;
    benchmark::Shutdown();
    return 0;
}
