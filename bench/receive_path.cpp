// Received chat messages per second through the client's real receive wiring, 1,000 conversations (750
// one-to-one, 250 groups) of a signed-in user: the frame text goes into the IM connection's receive step
// (decode, acknowledgement sent back to the service, the listener's debug line), the messaging core's
// dispatch (sender checks), the message store (ChatVM), the conversation list (SessionVm: the conversation
// moves up, its unread count grows) and the conversation cache, whose write-behind writes one pass per burst
// as it does after its coalescing window. Against plain JSON parsing of the same frame texts in the same run.
//
// One iteration is one burst of 1,000 frames, one message for each conversation in shuffled order: the
// cache gets 1,000 distinct rows per pass, the worst case for coalescing. The rate printed at the end counts
// everything until the last pass has landed in the file. The stand-in service runs on a thread of its own,
// so the client's thread does only the client's work. The user has message notices switched off, so the
// sound and the desktop notification (a path of their own) are not part of it; the debug line is formatted
// as in the app and then dropped, not written to a terminal.
//
// Counters: recv_us is the client's thread per message, wait_us the time it waited for the cache's thread
// (non-zero only when writing a pass takes longer than receiving the next burst).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/app_init_config.h"
#include "app/app_wiring.h"
#include "app/http/http_request.h"
#include "app/im/global_web_socket_vm.h"
#include "app/im/im_client_platform.h"
#include "app/im/notice/chat_message_event_listener.h"
#include "app/im/notice/message_notice.h"
#include "app/im/protocol.h"
#include "app/im/web_socket_manager.h"
#include "app/provider/user_info_vm.h"
#include "app/utils/app_state.h"
#include "app/utils/in_memory_secure_store.h"
#include "app/utils/json_util.h"
#include "app/utils/sp_util.h"
#include "app/utils/ui_clock.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/entity/msg_body_root.h"
#include "app/views/message/session_cache.h"
#include "app/views/message/session_vm.h"
#include "devservice/dev_service.h"
#include "devservice/im_service.h"

namespace receive_path {

constexpr int kConversations = 1000;
constexpr int kGroups = 250; // conversations 0 .. kGroups-1 are groups
const QString kMe = QStringLiteral("me");

QString conversationId(int i)
{
    return i < kGroups ? QStringLiteral("g%1").arg(i) : QStringLiteral("p%1").arg(i);
}

// Five members take turns in each group.
QString groupMember(int group, int round)
{
    return QStringLiteral("m%1_%2").arg(group).arg(round % 5);
}

QString session(const QString &uid)
{
    return ImClientPlatform::desktop.sessionIdFor(uid);
}

// The frame of burst `round` for conversation `i`, as the service relays it.
QString frameText(int round, int i)
{
    const QString text = QStringLiteral("第 %1 轮消息，会话 %2: the quick brown fox jumps over the lazy dog")
                             .arg(round)
                             .arg(i);
    const QString fp = QStringLiteral("2f1c6a0e-5d1b-4c8e-%1-%2")
                           .arg(round, 6, 10, QLatin1Char('0'))
                           .arg(i, 12, 10, QLatin1Char('0'));
    if (i < kGroups) {
        const QString member = groupMember(i, round);
        const MsgBodyRoot body = MsgBodyRoot::outgoing(member, conversationId(i), text, 2, 0,
                                                       QStringLiteral("成员%1").arg(member), fp, 3);
        return Protocol::data(session(kMe), session(member), QStringLiteral("r") + fp, 45,
                              json_util::dump(body.toJson()), true)
            .toText();
    }
    const QString peer = conversationId(i);
    const MsgBodyRoot body =
        MsgBodyRoot::outgoing(peer, kMe, text, 0, 0, QStringLiteral("用户%1").arg(i), QString(), 3);
    return Protocol::data(session(kMe), session(peer), fp, 3, json_util::dump(body.toJson()), true).toText();
}

std::vector<QString> makeBurst(int round)
{
    std::vector<int> order(kConversations);
    for (int i = 0; i < kConversations; ++i)
        order[std::size_t(i)] = i;
    std::mt19937 random(std::uint32_t(round) * 7919u + 17u);
    std::shuffle(order.begin(), order.end(), random);
    std::vector<QString> frames;
    frames.reserve(order.size());
    for (int i : order)
        frames.push_back(frameText(round, i));
    return frames;
}

bool until(const std::function<bool()> &condition, int boundMs = 10000)
{
    QDeadlineTimer deadline(boundMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

std::int64_t g_debugLines = 0;

void dropDebugLines(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg) {
        ++g_debugLines;
        benchmark::DoNotOptimize(message.size());
        return;
    }
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// The stand-in service on a thread of its own: the acknowledgements the client sends are read and handled
// there, so the client's thread does only the client's work.
class ServiceThread {
public:
    ServiceThread()
    {
        m_thread.start();
        m_anchor.moveToThread(&m_thread);
    }
    ~ServiceThread()
    {
        QThread *owner = QThread::currentThread();
        call([this, owner] {
            m_dev.reset();
            m_anchor.moveToThread(owner);
        });
        m_thread.quit();
        m_thread.wait();
    }

    // Runs `work` on the service's thread and returns when it is done.
    void call(const std::function<void()> &work)
    {
        QMetaObject::invokeMethod(&m_anchor, work, Qt::BlockingQueuedConnection);
    }
    DevService &dev() { return *m_dev; }
    bool start()
    {
        bool started = false;
        call([&] {
            m_dev = std::make_unique<DevService>();
            started = m_dev->start() != 0;
            if (started)
                m_dev->im().setRecording(false);
        });
        return started;
    }

private:
    QThread m_thread;
    QObject m_anchor;
    std::unique_ptr<DevService> m_dev;
};

struct Client {
    ServiceThread service;
    QTemporaryDir prefs;
    std::shared_ptr<WebSocketManager> manager;

    bool start()
    {
        if (!service.start() || !prefs.isValid())
            return false;
        QString api, im;
        service.call([&] {
            api = service.dev().baseUrl();
            im = service.dev().imEndpoint();
        });
        qputenv("TELVI_API_BASE_URL", api.toUtf8());
        qputenv("TELVI_IM_ENDPOINT", im.toUtf8());
        app_wiring::install();
        SpUtil::resetForTest(prefs.filePath(QStringLiteral("prefs.ini")),
                             std::make_unique<InMemorySecureStore>());
        AppInitConfig::instance().initDio();
        // The user's global switch: message notices off.
        message_notice::setSettingsReads({[]() -> QCoro::Task<bool> { co_return false; }, {}});
        app_state::setLifecycleState(AppLifecycleState::resumed);

        Json record = Json::object();
        record["user_uid"] = kMe;
        record["nickname"] = "Me";
        record["token"] = "tok-me";
        const auto info = AuthedInfo::fromJson(record);
        if (!info)
            return false;
        service.call([&] { service.dev().setUserRecord(kMe, info->toJson()); });
        UserInfoVm::instance().updateUserInfo(*info);

        WebSocketManager::heartbeatPeriod = std::chrono::hours(1);
        WebSocketManager::loginAcceptanceDelay = std::chrono::milliseconds(1);
        manager = WebSocketManager::create(ImLoginInfo{session(kMe), QStringLiteral("tok-me"), 0},
                                           std::make_shared<ChatMessageEventListener>());
        SessionVm &sessions = SessionVm::instance();
        if (!until([] { return GlobalWebSocketVm::instance().isConnected(); }) ||
            !until([&] { return sessions.owner() == kMe && !sessions.isSyncRunning(); }))
            return false;
        // The link-up reloads answer before the conversations become the user's list.
        if (!until([] { return http_request::_requestingList().isEmpty(); }))
            return false;
        // Time from here on moves only when the bench says so: the cache's write-behind starts a pass at the
        // end of each burst, as its coalescing window would.
        ui_clock::setManual(true);
        for (int i = kConversations - 1; i >= 0; --i) {
            SessionEntity s;
            s.chatType = i < kGroups ? 2 : 0;
            s.id = conversationId(i);
            s.nickName = i < kGroups ? QStringLiteral("群聊 %1").arg(i) : QStringLiteral("用户%1").arg(i);
            s.message = QStringLiteral("较早的消息");
            s.msgType = 0;
            s.msgTime2 = 1700000000000LL + (kConversations - i) * 1000LL;
            s.recordId = kConversations - i;
            s.topping = i < 3 ? QStringLiteral("1") : QStringLiteral("0");
            s.nodisturb = 0;
            s.unreadEntries = 0;
            s.refreshTimeText();
            sessions.updateOrAddSession(s);
        }
        ui_clock::advance(SessionCache::kFlushDelay);
        return sessions.sessionList().size() == kConversations &&
               until([&] { return sessions.cache().flushPasses() > 0; });
    }
};

Client *g_client = nullptr;
std::map<std::string, double> g_rates;
int g_round = 0;

using Clock = std::chrono::steady_clock;
// Per burst: the receive path's time (as timed for the rate) over a plain parse of the same burst right
// after.
std::vector<double> g_pairedRatios;
double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The baseline: each frame of the burst parsed as plain JSON, nothing else.
void parseEach(const std::vector<QString> &burst)
{
    for (const QString &frame : burst) {
        std::optional<Json> parsed = json_util::parse(frame);
        benchmark::DoNotOptimize(parsed);
    }
}

// The cache's passes that have landed reach `passes` (the client's event loop runs meanwhile: its socket
// writes and the passes' completions).
bool waitForPasses(int passes)
{
    return until([passes] { return SessionVm::instance().cache().flushPasses() >= passes; });
}

// Bursts in a row, as they come when messages keep arriving: the cache's thread writes one burst's rows
// while the next burst is received. An iteration is a burst, then the wait for the previous burst's rows to
// land (the cache starts a pass only when the one before it has landed), then the start of its own pass.
void receivePath(benchmark::State &state)
{
    SessionVm &sessions = SessionVm::instance();
    ChatVM &chat = ChatVM::instance();
    const int passesBefore = sessions.cache().flushPasses();
    const std::int64_t unreadBefore = sessions.totalFlagNum();
    std::int64_t frames = 0;
    double waited = 0, received = 0;
    int handedOver = passesBefore;
    std::vector<QString> burst = makeBurst(++g_round);
    for (auto _ : state) {
        const auto start = Clock::now();
        for (const QString &frame : burst)
            g_client->manager->handleIncoming(frame);
        const auto framesDone = Clock::now();
        if (!waitForPasses(handedOver)) {
            state.SkipWithError("a pass of the conversation cache did not land");
            break;
        }
        const auto ready = Clock::now();
        ui_clock::advance(SessionCache::kFlushDelay);
        ++handedOver;
        const auto done = Clock::now();
        received += seconds(framesDone - start) + seconds(done - ready);
        waited += seconds(ready - framesDone);
        state.SetIterationTime(seconds(done - start));
        frames += std::int64_t(burst.size());

        // Not timed: the same burst parsed plainly right after, so that each burst has its baseline measured
        // on the machine as it was at that moment (the plain parse alone runs up to 1.7x faster or slower
        // from one minute to the next here). The frames are warm in the cache by then, which favours the
        // parse; the cache's thread meanwhile gets those few milliseconds more for its pass.
        const auto parseStart = Clock::now();
        parseEach(burst);
        g_pairedRatios.push_back(seconds(done - start) / seconds(Clock::now() - parseStart));

        // Not timed: the next burst is made, and the message lists are emptied now and then so that memory
        // stays flat over long runs.
        if (g_round % 16 == 0) {
            for (int i = 0; i < kConversations; ++i)
                chat.clearMessageList(conversationId(i), i < kGroups ? 2 : 0, false);
        }
        burst = makeBurst(++g_round);
    }
    // The last burst's rows land too; that wait counts in the rate printed at the end.
    const auto tailStart = Clock::now();
    const bool landed = waitForPasses(handedOver);
    const double tail = seconds(Clock::now() - tailStart);
    if (!landed)
        state.SkipWithError("the last pass of the conversation cache did not land");
    // Every message counted once, the list still whole, and one pass per burst.
    else if (sessions.totalFlagNum() - unreadBefore != frames)
        state.SkipWithError("not every message was counted unread");
    else if (sessions.sessionList().size() != kConversations)
        state.SkipWithError("the conversation list changed size");
    else if (sessions.cache().flushPasses() - passesBefore != int(state.iterations()))
        state.SkipWithError("the cache did not write one pass per burst");
    state.SetItemsProcessed(frames);
    if (frames > 0) {
        state.counters["recv_us"] = received * 1e6 / double(frames);
        state.counters["wait_us"] = (waited + tail) * 1e6 / double(frames);
        g_rates["receivePathWithTail"] = double(frames) / (waited + received + tail);
    }
}

void plainParse(benchmark::State &state)
{
    const std::vector<QString> burst = makeBurst(1);
    std::int64_t frames = 0;
    for (auto _ : state) {
        parseEach(burst);
        frames += std::int64_t(burst.size());
    }
    state.SetItemsProcessed(frames);
}

BENCHMARK(plainParse)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(receivePath)->Unit(benchmark::kMillisecond)->UseManualTime();

class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            const auto it = run.counters.find("items_per_second");
            if (it != run.counters.end() && !run.error_occurred && run.run_type == Run::RT_Iteration)
                g_rates[run.run_name.function_name] = it->second.value;
        }
    }
};

} // namespace receive_path

int main(int argc, char **argv)
{
    using namespace receive_path;
    // Preferences, the conversation cache and every other file go to a throw-away home.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/share")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(dropDebugLines);
    benchmark::Initialize(&argc, argv);
    Client client;
    if (!client.start()) {
        std::fprintf(stderr, "the signed-in client with its IM link to the in-process devservice did not "
                             "come up\n");
        return 1;
    }
    g_client = &client;
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double receive = g_rates["receivePathWithTail"];
    const double parse = g_rates["plainParse"];
    int status = 1;
    if (receive > 0 && parse > 0) {
        std::printf(
            "\n%d conversations: %.0f messages/s received, stored and listed; plain JSON parse of the "
            "same frames %.0f frames/s; receive path / plain parse: %.1fx the time\n",
            kConversations, receive, parse, parse / receive);
        if (!g_pairedRatios.empty()) {
            std::sort(g_pairedRatios.begin(), g_pairedRatios.end());
            const auto at = [](double q) {
                return g_pairedRatios[std::size_t(q * double(g_pairedRatios.size() - 1))];
            };
            std::printf("each burst against a plain parse of the same burst right after it: %.1fx the time "
                        "(median of %zu bursts; quartiles %.1f-%.1f)\n",
                        at(0.5), g_pairedRatios.size(), at(0.25), at(0.75));
        }
        status = 0;
    } else {
        std::printf("a benchmark did not run\n");
    }
    WebSocketManager::disconnectIfPresent();
    ui_clock::setManual(false);
    g_client = nullptr;
    return status;
}
