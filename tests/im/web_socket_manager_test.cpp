/*
 * Drives WebSocketManager over a real local connection to an in-process DevService and checks both
 * ends: the frames the service recorded, and the client's listener, connected flag, debug lines
 * and diagnostics log. The base fixture points environment variables at the service, installs the
 * app's wiring and shortens the static timing values before a test calls start(). Tests then wait
 * on conditions rather than sleep, and prove that something did not happen by sending a later
 * marker frame and waiting until it has been handled. The manager, the flag and the hooks are
 * process-wide state, so setup and teardown reset them in a fixed order. Two derived fixtures add
 * a navigator with toasts, and hooks that record their order.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>

#include <memory>

#include "app/app_wiring.h"
#include "app/desktop/desktop_diagnostics.h"
#include "app/im/global_web_socket_vm.h"
#include "app/im/im_client_platform.h"
#include "app/im/notice/chat_message_event_listener.h"
#include "app/im/web_socket_manager.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/utils/app_state.h"
#include "app/utils/im_toast.h"
#include "app/utils/ordered_hooks.h"
#include "app/views/auth/login.h"
#include "app/views/message/message_cleanup_sync.h"
#include "devservice/dev_service.h"
#include "devservice/im_service.h"
#include "tests/support/timer_audit.h"
#include "tests/support/wait_until.h"

namespace web_socket_manager_test {

namespace {

using namespace std::chrono_literals;

// One recorded call of onMessageReceived(). The fields stay optional so that a test can tell an
// absent value from an empty one.
struct Dispatched {
    std::optional<QString> fp, from, dataContent;
    std::optional<std::int64_t> typeu;
};

// Stands in for the app's message listener and keeps every dispatched message in arrival order, so
// tests can check content, order and absence.
class CountingListener : public ChatMessageEventListener {
public:
    void onMessageReceived(const std::optional<QString> &fp, const std::optional<QString> &sender,
                           const std::optional<QString> &dataContent,
                           std::optional<std::int64_t> typeu) override
    {
        received.append({fp, sender, dataContent, typeu});
    }
    QList<Dispatched> received;

    bool has(const QString &fp) const
    {
        // Comparing an optional with a QString is false when the optional is empty, so a record
        // without an fp matches no search.
        return std::any_of(received.begin(), received.end(), [&](const Dispatched &d) { return d.fp == fp; });
    }
};

// Lines of the diagnostics log naming `typeName`, once every queued line is written.
int diagnosticsLinesNaming(const QString &typeName)
{
    // Returns -1 when a wait times out and 0 when the log cannot be opened. The log may already
    // hold lines from earlier tests, so callers take a count first and compare the difference.
    DesktopDiagnostics &diagnostics = DesktopDiagnostics::instance();
    std::optional<QString> folder;
    // The coroutine reads its captures through the lambda object, so the lambda is kept in a named
    // variable while the task runs instead of being called as a temporary.
    auto fetch = [&]() -> QCoro::Task<void> { folder = co_await diagnostics._diagnosticsDirectory(); };
    auto running = fetch();
    if (!test_wait::until([&] { return folder.has_value(); }))
        return -1;
    // A write already in progress must end before flushNow() writes what is still queued; reading
    // the log earlier could miss lines and make the count too low.
    if (!test_wait::until([&] { return !diagnostics.isWriteInFlight(); }))
        return -1;
    diagnostics.flushNow();
    QFile log(QDir(*folder).filePath(QString::fromLatin1(DesktopDiagnostics::kLogFileName)));
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    // Counts lines, not occurrences: a line that names the type twice adds one.
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n')).filter(typeName).size();
}

// Captures the connection's debug lines so tests can count reconnect attempts, and Qt's warnings apart.
QStringList *g_debugLines = nullptr;
// A Qt message handler is a plain function without captures, so it reaches the current fixture's
// lists through these globals. They are null outside a test, which turns the capture off.
QStringList *g_warnings = nullptr;
void captureMessages(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    // Takes messages of every type, so warnings land here as well as in the separate list.
    if (g_debugLines)
        g_debugLines->append(msg);
    // Leaves warning, critical and fatal messages.
    if (g_warnings && type != QtDebugMsg && type != QtInfoMsg)
        g_warnings->append(msg);
}

// Gives each test its own service and known starting values for the process-wide settings. A test
// may change the static durations freely before start(), because the next SetUp() assigns them
// again.
class WebSocketManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before anything is overwritten. An unset variable gives a null array, which
        // restore() relies on.
        savedEndpoint = qgetenv("TELVI_IM_ENDPOINT");
        savedPrefix = qgetenv("TELVI_IM_PLATFORM_PREFIX");
        // The service has to be running before its endpoint is written to the environment. A fatal
        // failure here skips the test body, but TearDown() still runs.
        ASSERT_NE(dev.start(), 0);
        qputenv("TELVI_IM_ENDPOINT", dev.imEndpoint().toUtf8());
        qputenv("TELVI_IM_PLATFORM_PREFIX", "pc");
        // The real wiring: the reloads and syncs the link starts elsewhere run as in the app.
        app_wiring::install();
        // Short values let a test pass through several cycles quickly. Their ratio matters too:
        // four heartbeats take about 80 ms, well past the 30 ms reconnect delay, which tests use
        // to show that no further reconnect comes.
        WebSocketManager::heartbeatPeriod = 20ms;
        WebSocketManager::reconnectDelay = 30ms;
        WebSocketManager::loginAcceptanceDelay = 10ms;
        WebSocketManager::closeGrace = 50ms;
        // The setter notifies even when the value is unchanged, so this reset comes before the
        // connection below; otherwise flagHistory would begin with an extra false.
        GlobalWebSocketVm::instance().setIsConnected(false);
        flagHistory.clear();
        // Using guard as the context object ends the connection when the fixture is destroyed, so
        // the singleton cannot call into a dead test.
        QObject::connect(&GlobalWebSocketVm::instance(), &GlobalWebSocketVm::changed, &guard,
                         [this] { flagHistory.append(GlobalWebSocketVm::instance().isConnected()); });
        g_debugLines = &debugLines;
        g_warnings = &warnings;
        // Installed after the two pointers are set, so messages are captured from the first one
        // on.
        previousHandler = qInstallMessageHandler(captureMessages);
    }

    void TearDown() override
    {
        // Ends the manager first, while the handler and the endpoint of this test are still in
        // place.
        WebSocketManager::disconnectIfPresent();
        // The handler goes before the pointers are cleared and before the lists die with the
        // fixture, so no message can reach a destroyed list.
        qInstallMessageHandler(previousHandler);
        g_debugLines = nullptr;
        g_warnings = nullptr;
        restore("TELVI_IM_ENDPOINT", savedEndpoint);
        restore("TELVI_IM_PLATFORM_PREFIX", savedPrefix);
        // Let closing sockets and deferred deletions finish before the next test's service starts.
        test_wait::drain();
    }

    static void restore(const char *name, const QByteArray &value)
    {
        // Null means the variable was not set, so it is removed again; a variable that was set but
        // empty is put back as empty.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

    // Makes a new listener on every call and stores it in the fixture. With the prefix "pc", uid
    // "42" becomes the session id "pc_42". If create() keeps an existing manager, the new listener
    // is not the one in use, and roundTrip() would then watch the wrong object.
    std::shared_ptr<WebSocketManager> start(const QString &uid = QStringLiteral("42"),
                                            const QString &token = QStringLiteral("tok"))
    {
        listener = std::make_shared<CountingListener>();
        return WebSocketManager::create(ImLoginInfo{ImClientPlatform::desktop.sessionIdFor(uid), token, 0},
                                        listener);
    }

    static bool wait(const std::function<bool()> &cond) { return test_wait::until(cond); }

    // Counts login frames over every connection since the last clearRecords(), so waiting for 2
    // after one drop means waiting for the reconnected link's login.
    bool waitLogins(int n)
    {
        return wait([&] { return service.framesOfType(Protocol::kLogin).size() >= n; });
    }
    bool waitConnected()
    {
        return wait([] { return GlobalWebSocketVm::instance().isConnected(); });
    }

    // Sends a data frame that asks for an acknowledgement and waits for both the acknowledgement
    // and its dispatch: every frame the service sent before it has then been handled by the client.
    bool roundTrip(int connection, const QString &fp)
    {
        // Type 3 together with QoS true is what makes the client both acknowledge and dispatch the
        // frame. Use a new fp for each call: a repeated one would match the earlier records and
        // return before the new frame was handled.
        service.sendData(connection, QStringLiteral("pc_42"), QStringLiteral("pc_7"), fp, 3, true,
                         QStringLiteral("{}"));
        return wait([&] { return service.isAcknowledged(fp) && listener->has(fp); });
    }

    // Matches the text of the manager's own debug line, so changing that wording breaks the count.
    // The line belongs to an attempt that really starts: a reconnect cancelled while pending
    // leaves the count at 0.
    int reconnectLines() const { return debugLines.filter(QStringLiteral("WebSocket 正在重新连接")).size(); }

    // Must be declared before service, which is a reference initialised from it.
    DevService dev;
    ImService &service = dev.im();
    std::shared_ptr<CountingListener> listener;
    QObject guard;
    // Every value the flag was set to, in order. It reveals a brief true that a look at the final
    // state would miss.
    QList<bool> flagHistory;
    QStringList debugLines;
    QStringList warnings;
    QtMessageHandler previousHandler = nullptr;
    QByteArray savedEndpoint, savedPrefix;
};

} // namespace

TEST_F(WebSocketManagerTest, SendsTheExactLoginFrameAndNoKeepAliveBeforeAcceptance)
{
    // Returning nullopt leaves the login unanswered, so the test decides when the reply goes out.
    service.setLoginHandler([](int, const Json &) { return std::nullopt; });
    auto manager = start();
    ASSERT_TRUE(waitLogins(1));
    // Compares the full text, which fixes the key order, the explicit nulls and the inner JSON
    // carried as an escaped string in dataContent.
    EXPECT_EQ(
        service.framesOfType(Protocol::kLogin).first().text,
        QStringLiteral(
            R"({"to":"0","from":"pc_42","dataContent":"{\"loginUserId\":\"pc_42\",\"loginToken\":\"tok\",\"firstLoginTime\":0}","fp":null,"type":0,"typeu":-1,"bridge":null,"QoS":false})"));

    // Several heartbeat periods pass while the login is unanswered (each round trip is handled).
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(roundTrip(1, QStringLiteral("pre-%1").arg(i)));
        test_wait::drain();
    }
    EXPECT_FALSE(manager->heartbeatRunning());
    EXPECT_TRUE(service.framesOfType(Protocol::kKeepAlive).isEmpty());

    // Marks the position in the service's record up to which no keep-alive may appear; the loop at
    // the end checks exactly those frames.
    const int framesBeforeReply = service.frames().size();
    ASSERT_TRUE(service.sendLoginReply(1, QStringLiteral(R"({"code":0,"firstLoginTime":1700000000123})")));
    ASSERT_TRUE(waitConnected());
    // The value is larger than 32 bits can hold, so it also shows that the time is not truncated.
    // It was 0 at start, so it can only come from the reply.
    EXPECT_EQ(manager->loginInfo().firstLoginTime, 1700000000123);
    ASSERT_TRUE(wait([&] { return service.framesOfType(Protocol::kKeepAlive).size() >= 2; }));
    const auto keepAlives = service.framesOfType(Protocol::kKeepAlive);
    EXPECT_EQ(
        keepAlives.first().text,
        QStringLiteral(
            R"({"to":"0","from":"pc_42","dataContent":"{}","fp":null,"type":1,"typeu":-1,"bridge":null,"QoS":false})"));
    for (int i = 0; i < framesBeforeReply; ++i)
        EXPECT_NE(service.frames()[i].frame->type, Protocol::kKeepAlive);
}

TEST_F(WebSocketManagerTest, ConnectedFlagFollowsAcceptanceAfterTheDelay)
{
    // Long enough to observe the state between the reply and the flag; with the fixture's 10 ms
    // both could change between two looks.
    WebSocketManager::loginAcceptanceDelay = 300ms;
    auto manager = start();
    // The heartbeat starts with the reply itself; the flag only after the delay.
    ASSERT_TRUE(wait([&] { return manager->heartbeatRunning(); }));
    EXPECT_FALSE(GlobalWebSocketVm::instance().isConnected());
    ASSERT_TRUE(waitConnected());
    // Since each set notifies, a single true in the history means that the flag was raised exactly
    // once.
    EXPECT_EQ(flagHistory.count(true), 1);
}

TEST_F(WebSocketManagerTest, FlagIsNotSetWhenTheLinkDropsWithinTheAcceptanceDelay)
{
    // The reply and the close come together at about 0 ms, the acceptance delay would end at 100
    // ms and the next login comes after 300 ms. Waiting for the second login therefore covers the
    // moment at which a leftover timer would have raised the flag.
    WebSocketManager::loginAcceptanceDelay = 100ms;
    WebSocketManager::reconnectDelay = 300ms; // the next login comes after the delay has passed
    int logins = 0;
    service.setLoginHandler([&](int connection, const Json &) -> std::optional<QString> {
        // The second login stays unanswered; accepting it would raise the flag for a good reason
        // and spoil the check.
        if (++logins > 1)
            return std::nullopt;
        service.sendLoginReply(connection, QStringLiteral(R"({"code":0,"firstLoginTime":5})"));
        service.closeConnection(connection);
        return std::nullopt;
    });
    auto manager = start();
    ASSERT_TRUE(waitLogins(2));
    EXPECT_FALSE(flagHistory.contains(true));
    EXPECT_FALSE(GlobalWebSocketVm::instance().isConnected());
    EXPECT_EQ(manager->loginInfo().firstLoginTime, 5); // the reply itself was handled
}

TEST_F(WebSocketManagerTest, AcknowledgesThenDispatchesDataFramesByQosAndTypeu)
{
    auto manager = start();
    ASSERT_TRUE(waitConnected());
    // The table holds two independent rules: a frame is dispatched unless its typeu is -1, and it
    // is acknowledged only if, besides that, its QoS is true. A null typeu still counts as data,
    // while a null QoS counts as no request.
    struct Case {
        const char *fp;
        std::optional<std::int64_t> typeu;
        std::optional<bool> qos;
        bool acked, dispatched;
    };
    const Case cases[] = {
        {"qos-true", 3, true, true, true},          {"qos-false", 3, false, false, true},
        {"qos-null", 3, std::nullopt, false, true}, {"typeu-null", std::nullopt, true, true, true},
        {"no-data", -1, true, false, false},        {"no-data-noqos", -1, false, false, false},
    };
    for (const Case &c : cases)
        service.sendData(1, QStringLiteral("pc_42"), QStringLiteral("pc_7"), QString::fromLatin1(c.fp),
                         c.typeu, c.qos, QStringLiteral("{\"k\":1}"));
    // Sent after the six cases, so once it has been handled they have been too, and the checks for
    // absence below are meaningful.
    ASSERT_TRUE(roundTrip(1, QStringLiteral("marker")));

    for (const Case &c : cases) {
        SCOPED_TRACE(c.fp);
        const QString fp = QString::fromLatin1(c.fp);
        // An exact count, so a frame acknowledged twice fails as well.
        EXPECT_EQ(service.acknowledgementCount(fp), c.acked ? 1 : 0);
        EXPECT_EQ(listener->has(fp), c.dispatched);
    }
    const auto acks = service.framesOfType(Protocol::kAck);
    ASSERT_FALSE(acks.isEmpty());
    // The acknowledgement repeats the data frame's to and from without swapping them and carries
    // the acknowledged fp in dataContent; its own fp is null.
    EXPECT_EQ(
        acks.first().text,
        QStringLiteral(
            R"({"to":"pc_42","from":"pc_7","dataContent":"qos-true","fp":null,"type":4,"typeu":-1,"bridge":null,"QoS":false})"));
    const Dispatched &first = listener->received.first();
    EXPECT_EQ(first.fp, QStringLiteral("qos-true"));
    EXPECT_EQ(first.from, QStringLiteral("pc_7"));
    EXPECT_EQ(first.dataContent, QStringLiteral("{\"k\":1}"));
    EXPECT_EQ(first.typeu, 3);
    // Frames without data are never acknowledged, whatever their QoS.
    EXPECT_EQ(service.unacknowledged(), QStringList{QStringLiteral("no-data")});
}

TEST_F(WebSocketManagerTest, MalformedFramesAreDroppedAndTheLinkStaysUp)
{
    auto manager = start();
    ASSERT_TRUE(waitConnected());
    // Baseline for the count at the end. A result of -1 means that the log could not be settled,
    // and the comparison would then be worthless.
    const int errorsBefore = diagnosticsLinesNaming(QStringLiteral("ImFrameError"));
    ASSERT_GE(errorsBefore, 0);
    // Six bad messages follow, each failing differently: binary data, text that is not JSON, JSON
    // that is not an object, a typeu of the wrong kind, an oversized frame and a login reply with
    // a bad body.
    service.sendBinary(1, QByteArray("\x01\x02", 2));
    service.sendText(1, QStringLiteral("not json"));
    service.sendText(1, QStringLiteral("[1,2]"));
    service.sendText(1, QStringLiteral(R"({"type":2,"typeu":"3","fp":"wrong-kind","QoS":true})"));
    // The content alone has as many characters as the limit has bytes, so the JSON around it
    // pushes the frame over.
    service.sendText(1, QStringLiteral(R"({"type":2,"typeu":3,"fp":"huge","QoS":true,"dataContent":")") +
                            QString(Protocol::kMaxFrameBytes, QLatin1Char('z')) + QStringLiteral("\"}"));
    // A login reply whose dataContent is not an object leaves the state as it was.
    Protocol badReply;
    badReply.type = Protocol::kLoginReply;
    badReply.dataContent = QStringLiteral("[]");
    service.sendFrame(1, badReply);
    ASSERT_TRUE(roundTrip(1, QStringLiteral("after")));
    // A count of 1 shows that the client did not drop the link and reconnect, which the flag alone
    // could hide.
    EXPECT_EQ(service.connectionCount(), 1);
    EXPECT_EQ(service.openConnections(), QList<int>{1});
    EXPECT_FALSE(listener->has(QStringLiteral("wrong-kind")));
    EXPECT_FALSE(listener->has(QStringLiteral("huge")));
    EXPECT_EQ(service.acknowledgementCount(QStringLiteral("wrong-kind")), 0);
    EXPECT_TRUE(GlobalWebSocketVm::instance().isConnected());
    EXPECT_TRUE(manager->heartbeatRunning());
    // Each of the six dropped messages reached the diagnostics' uncaught-error handler.
    EXPECT_EQ(diagnosticsLinesNaming(QStringLiteral("ImFrameError")), errorsBefore + 6);
}

TEST_F(WebSocketManagerTest, ReconnectsOnceAfterADropAndSendingWhileDownWritesNothing)
{
    auto manager = start();
    ASSERT_TRUE(waitConnected());
    // The call passes "42", but the frame carries the session id "pc_42" as its sender. The fp
    // given here goes out unchanged.
    EXPECT_TRUE(manager->sendMessage(QStringLiteral("g1"), QStringLiteral("42"), QStringLiteral("m-1"), 1,
                                     QStringLiteral("{\"text\":\"hi\"}")));
    ASSERT_TRUE(wait([&] { return !service.framesOfType(Protocol::kData).isEmpty(); }));
    EXPECT_EQ(
        service.framesOfType(Protocol::kData).first().text,
        QStringLiteral(
            R"({"to":"g1","from":"pc_42","dataContent":"{\"text\":\"hi\"}","fp":"m-1","type":2,"typeu":1,"bridge":null,"QoS":false})"));

    // An abort gives the client both a stream error and the end of the stream.
    service.abortConnection(1);
    // The state checks that follow run on without another wait, so they see the gap before the 30
    // ms reconnect timer fires.
    ASSERT_TRUE(wait([&] { return !manager->hasChannel(); }));
    EXPECT_FALSE(GlobalWebSocketVm::instance().isConnected());
    EXPECT_FALSE(manager->heartbeatRunning());
    EXPECT_TRUE(manager->reconnectPending());
    // A false return is the caller's only sign that the message was not written; the last check of
    // this test shows that "m-2" is not sent later either.
    EXPECT_FALSE(manager->sendMessage(QStringLiteral("g1"), QStringLiteral("42"), QStringLiteral("m-2"), 1,
                                      QStringLiteral("{}")));

    ASSERT_TRUE(waitLogins(2));
    ASSERT_TRUE(waitConnected());
    // Several heartbeat periods, longer than the reconnect delay, pass with the new link alone.
    const int keepAlives = service.framesOfType(Protocol::kKeepAlive, 2).size();
    // Four more keep-alives take about 80 ms. Had the error and the end of the stream each
    // scheduled a reconnect, the second would have shown up by now as another connection or debug
    // line.
    ASSERT_TRUE(wait([&] { return service.framesOfType(Protocol::kKeepAlive, 2).size() >= keepAlives + 4; }));
    EXPECT_EQ(service.connectionCount(), 2);
    EXPECT_EQ(reconnectLines(), 1);
    EXPECT_EQ(service.framesOfType(Protocol::kData).size(), 1); // nothing queued and resent
}

TEST_F(WebSocketManagerTest, KeepsReconnectingWhileTheServiceIsAway)
{
    auto manager = start();
    ASSERT_TRUE(waitConnected());
    // Listening stops before the links are closed, so that a quick reconnect cannot still get in.
    service.stopListening();
    service.closeAll();
    // The second line shows that a failed attempt leads to another one. The failed attempts do not
    // reach the service, so its connection count stays at 1.
    ASSERT_TRUE(wait([&] { return reconnectLines() >= 2; }));
    EXPECT_EQ(service.connectionCount(), 1);
    EXPECT_FALSE(GlobalWebSocketVm::instance().isConnected());
    ASSERT_TRUE(service.resumeListening());
    ASSERT_TRUE(waitLogins(2));
    ASSERT_TRUE(waitConnected());
}

// The heartbeat, the reconnect delay and the acceptance delay run on precise timers: a coarse one may fire
// 5 % early or late, and drifts from the service's idea of the heartbeat.
TEST_F(WebSocketManagerTest, HeartbeatReconnectAndAcceptanceRunOnPreciseTimers)
{
    // Longer than 20 ms, below which Qt makes every timer precise; distinct from other timers of the test.
    WebSocketManager::heartbeatPeriod = 43ms;
    // The three intervals also serve as names: the audit is searched by interval, so two equal
    // values could not be told apart.
    WebSocketManager::reconnectDelay = 57ms;
    WebSocketManager::loginAcceptanceDelay = 37ms;
    // Created before start(), so that it is watching when the manager's timers fire.
    const TimerAudit audit;
    auto manager = start();
    ASSERT_TRUE(waitConnected());
    ASSERT_TRUE(wait([&] { return service.framesOfType(Protocol::kKeepAlive).size() >= 2; }));
    // The reconnect timer runs only after a drop, so without this abort there would be no 57 ms
    // timer to examine.
    service.abortConnection(1);
    ASSERT_TRUE(waitLogins(2));
    ASSERT_TRUE(waitConnected());

    for (const auto interval : {43ms, 57ms, 37ms}) {
        SCOPED_TRACE(testing::Message() << interval.count() << " ms");
        const auto fired = audit.firedWithInterval(interval);
        // Without this check the loop below would pass on an empty list.
        ASSERT_FALSE(fired.empty());
        for (const TimerAudit::Fired &timer : fired)
            EXPECT_EQ(timer.type, Qt::PreciseTimer) << TimerAudit::typeName(timer.type);
    }
}

TEST_F(WebSocketManagerTest, RejectedLoginCodesClearTheFlagAndKeepTheLinkOpen)
{
    // Only the integer 0 accepts a login. The string "0", the number 1, the floating-point 0.0 and
    // a missing code are refused alike.
    const char *replies[] = {R"({"code":"0","firstLoginTime":1})", R"({"code":1})", R"({"code":0.0})",
                             R"({})"};
    for (const char *reply : replies) {
        SCOPED_TRACE(reply);
        WebSocketManager::disconnectIfPresent();
        // Lets waitLogins(1) and first() refer to this round's login rather than to an earlier
        // one.
        service.clearRecords();
        service.queueLoginReplies({QString::fromUtf8(reply)});
        const int before = service.connectionCount();
        auto manager = start(QStringLiteral("42"), QStringLiteral("tok-%1").arg(before));
        ASSERT_TRUE(waitLogins(1));
        const int connection = service.framesOfType(Protocol::kLogin).first().connection;
        // The probe follows the login reply on the same link, so the reply has been handled by
        // then. It also shows that a refused login still receives and acknowledges data.
        ASSERT_TRUE(roundTrip(connection, QStringLiteral("probe-%1").arg(before)));
        EXPECT_FALSE(GlobalWebSocketVm::instance().isConnected());
        EXPECT_FALSE(manager->heartbeatRunning());
        EXPECT_FALSE(manager->isDisposed());
        EXPECT_TRUE(service.openConnections().contains(connection));
        // The first reply does carry a firstLoginTime of 1, which must not be taken over from a
        // refused login.
        EXPECT_EQ(manager->loginInfo().firstLoginTime, 0);
    }
}

TEST_F(WebSocketManagerTest, SameIdentityKeepsTheManagerAndAnotherTokenReplacesIt)
{
    auto first = start(QStringLiteral("42"), QStringLiteral("a"));
    ASSERT_TRUE(waitConnected());
    // start() replaces the fixture's listener even when the manager is kept, so the one really in
    // use has to be remembered here.
    const std::shared_ptr<CountingListener> firstListener = listener;
    auto again = start(QStringLiteral("42"), QStringLiteral("a"));
    EXPECT_EQ(again, first);
    // The kept manager keeps its own listener; the one passed again is not used.
    const std::shared_ptr<CountingListener> unused = listener;
    // roundTrip() looks at this member, so it must point at the kept manager's listener or the
    // wait would time out.
    listener = firstListener;
    ASSERT_TRUE(roundTrip(1, QStringLiteral("same")));
    EXPECT_TRUE(unused->received.isEmpty());
    EXPECT_EQ(service.connectionCount(), 1);

    auto second = start(QStringLiteral("42"), QStringLiteral("b"));
    EXPECT_NE(second, first);
    // The old manager is disposed and the flag cleared before create() returns, so these checks
    // need no wait.
    EXPECT_TRUE(first->isDisposed());
    EXPECT_FALSE(GlobalWebSocketVm::instance().isConnected());
    EXPECT_EQ(WebSocketManager::current(), second);
    ASSERT_TRUE(waitLogins(2));
    // The service learns of the close through the socket, so unlike the local state this has to be
    // waited for.
    ASSERT_TRUE(wait([&] { return !service.openConnections().contains(1); }));
    const auto logins = service.framesOfType(Protocol::kLogin);
    // The recorded frame is already parsed, so the inner JSON has plain quotes here, not the
    // escaped ones seen on the wire.
    EXPECT_TRUE(logins.last().frame->dataContent->contains(QStringLiteral("\"loginToken\":\"b\"")));
    ASSERT_TRUE(waitConnected());
    // The replaced manager is inert: it writes nothing.
    EXPECT_FALSE(first->sendMessage(QStringLiteral("x"), QStringLiteral("42"), QStringLiteral("f"), 1,
                                    QStringLiteral("{}")));
}

TEST_F(WebSocketManagerTest, DisconnectIsFinalAndCancelsAPendingReconnect)
{
    auto manager = start();
    ASSERT_TRUE(waitConnected());
    service.abortConnection(1);
    ASSERT_TRUE(wait([&] { return manager->reconnectPending(); }));
    manager->disconnect();
    // A second call must change nothing, since several paths may end the same manager.
    manager->disconnect();
    EXPECT_TRUE(manager->isDisposed());
    EXPECT_FALSE(manager->reconnectPending());
    EXPECT_EQ(WebSocketManager::current(), nullptr);
    EXPECT_FALSE(GlobalWebSocketVm::instance().isConnected());

    // Another user's connection runs for longer than the reconnect delay; the old one never returns.
    auto other = start(QStringLiteral("43"));
    ASSERT_TRUE(waitConnected());
    const int keepAlives = service.framesOfType(Protocol::kKeepAlive).size();
    ASSERT_TRUE(wait([&] { return service.framesOfType(Protocol::kKeepAlive).size() >= keepAlives + 4; }));
    // One connection for each user: a revived first manager would make it three.
    EXPECT_EQ(service.connectionCount(), 2);
    EXPECT_EQ(reconnectLines(), 0);
    // Compares two booleans: connection 1 must have logged in as "pc_42", and no other connection
    // may have done so.
    for (const auto &login : service.framesOfType(Protocol::kLogin))
        EXPECT_EQ(login.connection == 1, login.frame->from == QStringLiteral("pc_42"));
}

TEST_F(WebSocketManagerTest, AnEndpointThatIsNotAllowedIsNeverOpened)
{
    // Keeps the service's port and changes only the host, so the refusal is about the host.
    qputenv("TELVI_IM_ENDPOINT", QStringLiteral("ws://192.0.2.1:%1/websocket").arg(dev.port()).toUtf8());
    auto manager = start();
    // The endpoint is refused inside start() itself, and the refusal leads to the normal retry
    // instead of ending the manager.
    EXPECT_FALSE(manager->hasChannel());
    EXPECT_TRUE(manager->reconnectPending());
    EXPECT_TRUE(debugLines.contains(QStringLiteral("WebSocket 连接失败: InvalidEndpoint")));
    // The endpoint is read again for each attempt, so the pending reconnect picks up the corrected
    // value and succeeds.
    qputenv("TELVI_IM_ENDPOINT", dev.imEndpoint().toUtf8());
    ASSERT_TRUE(waitConnected());
}

TEST_F(WebSocketManagerTest, EndingALinkThatIsNotOpenAbortsItWithoutSocketWarnings)
{
    WebSocketManager::reconnectDelay = std::chrono::hours(1); // no new socket while the old one is checked
    // Keeps only warnings about sockets or I/O devices, whatever their case, so unrelated warnings
    // do not fail the test.
    const auto socketWarnings = [&] {
        return warnings.filter(QRegularExpression(QStringLiteral("socket|QIODevice"),
                                                  QRegularExpression::CaseInsensitiveOption));
    };

    // Ended by this client while still connecting.
    auto connecting = start(QStringLiteral("42"), QStringLiteral("connecting"));
    ASSERT_TRUE(connecting->hasChannel());
    connecting->disconnect();
    // Waits until the old connection object is gone before looking, since a warning may also come
    // while the socket is being torn down.
    WAIT_EQ(WebSocketManager::liveConnections(), 0, test_wait::kDefaultBoundMs);
    EXPECT_EQ(socketWarnings(), QStringList());

    // Dropped by the service: the socket is dead when the client lets it go.
    auto dropped = start(QStringLiteral("42"), QStringLiteral("dropped"));
    ASSERT_TRUE(waitConnected());
    // The first attempt was cut off while connecting and may or may not have been counted by the
    // service, so the connection number is taken from the latest login.
    service.abortConnection(service.framesOfType(Protocol::kLogin).last().connection);
    ASSERT_TRUE(wait([&] { return !dropped->hasChannel(); }));
    EXPECT_TRUE(dropped->reconnectPending());
    WAIT_EQ(WebSocketManager::liveConnections(), 0, test_wait::kDefaultBoundMs);
    EXPECT_EQ(socketWarnings(), QStringList());
}

namespace {

// A mounted root navigator with an overlay host for toasts, as the app root provides them.
class WebSocketForcedLogoutTest : public WebSocketManagerTest {
protected:
    void SetUp() override
    {
        WebSocketManagerTest::SetUp();
        // Page changes finish without an animation.
        Navigator::setTransitionDurationMs(0);
        host = std::make_unique<QWidget>();
        host->resize(400, 700);
        // The host widget owns the navigator as its Qt parent, so the raw pointer is valid until
        // host is reset.
        navigator = new Navigator(host.get());
        navigator->setRoot(true);
        navigator->resize(host->size());
        navigator->pushPage(new QWidget, Navigator::Transition::none);
        // Long enough for the toast to be still showing when a test reads its text after the login
        // page has appeared.
        IMToast::displayDuration = 5000ms;
        IMToast::setOverlayHost(host.get());
        host->show();
    }

    void TearDown() override
    {
        // The toasts must let go of the overlay host before host.reset() destroys it; the
        // navigator and its pages die with it.
        IMToast::setOverlayHost(nullptr);
        IMToast::displayDuration = 1500ms;
        host.reset();
        WebSocketManagerTest::TearDown();
    }

    bool waitLoginPage()
    {
        // The cast gives null for another kind of page and for no page at all, so both keep the
        // wait going.
        return wait([&] { return qobject_cast<Login *>(navigator->topPage()) != nullptr; });
    }

    std::unique_ptr<QWidget> host;
    Navigator *navigator = nullptr;
};

} // namespace

TEST_F(WebSocketForcedLogoutTest, LoginCodes1025And1027EndTheSessionOnTheLoginPage)
{
    for (const char *reply : {R"({"code":1025})", R"({"code":1027})"}) {
        SCOPED_TRACE(reply);
        // A login page left on top by the previous round would satisfy waitLoginPage() at once,
        // before this round's reply arrived.
        while (navigator->depth() > 1)
            navigator->pop();
        service.clearRecords();
        const int connectionsBefore = service.connectionCount();
        service.queueLoginReplies({QString::fromUtf8(reply)});
        auto manager = start(QStringLiteral("42"), QStringLiteral("tok-%1").arg(connectionsBefore));
        ASSERT_TRUE(waitLoginPage());
        EXPECT_TRUE(manager->isDisposed());
        EXPECT_EQ(WebSocketManager::current(), nullptr);
        EXPECT_FALSE(GlobalWebSocketVm::instance().isConnected());
        // The client closed its side; no reconnect follows.
        ASSERT_TRUE(wait([&] { return service.openConnections().isEmpty(); }));
        EXPECT_FALSE(manager->reconnectPending());
        // Exactly one new connection: the forced logout did not open another.
        EXPECT_EQ(service.connectionCount(), connectionsBefore + 1);
    }
}

TEST_F(WebSocketForcedLogoutTest, SignedInElsewhereShowsTheToastThenTheLoginPage)
{
    auto manager = start();
    ASSERT_TRUE(waitConnected());
    Protocol notice;
    notice.to = QStringLiteral("pc_42");
    notice.from = QStringLiteral("0");
    notice.type = Protocol::kSignedInElsewhere;
    // As a data frame, this typeu with QoS true would be both dispatched and acknowledged. That
    // neither happens shows that the frame's type is looked at first.
    notice.typeu = 3; // not a data frame, whatever its typeu
    notice.fp = QStringLiteral("kick");
    notice.QoS = true;
    service.sendFrame(1, notice);
    ASSERT_TRUE(waitLoginPage());
    EXPECT_EQ(IMToast::currentText(),
              QStringLiteral("账号已在其它设备登录，当前会话已断开，请退出后重新登录！"));
    EXPECT_TRUE(manager->isDisposed());
    EXPECT_FALSE(GlobalWebSocketVm::instance().isConnected());
    EXPECT_FALSE(listener->has(QStringLiteral("kick")));
    EXPECT_EQ(service.acknowledgementCount(QStringLiteral("kick")), 0);
    // The link is closed from the client's side; the service only observes it, hence the wait.
    ASSERT_TRUE(wait([&] { return service.openConnections().isEmpty(); }));
    EXPECT_EQ(service.connectionCount(), 1);
}

TEST_F(WebSocketManagerTest, AcceptedLoginRunsTheCleanupSyncOnce)
{
    // The cleanup sync only runs for a signed-in user.
    UserInfoVm::instance().patchCurrentUser([](AuthedInfo &user) { user.user_uid = QStringLiteral("42"); });
    // A destructor undoes the sign-in even when an ASSERT leaves the test early, so later tests do
    // not start with a signed-in user.
    struct SignOut {
        ~SignOut()
        {
            UserInfoVm::instance().patchCurrentUser([](AuthedInfo &user) { user.user_uid.reset(); });
        }
    } signOut;
    service.setLoginHandler([](int, const Json &) { return std::nullopt; });
    // The counter belongs to a singleton and goes on from earlier tests, so only the difference
    // counts.
    const int runsBefore = MessageCleanupSync::instance().runCount();
    auto manager = start();
    ASSERT_TRUE(waitLogins(1));
    // By the time this frame is handled the login has been sent but not answered, which shows that
    // sending it is not what starts the sync.
    ASSERT_TRUE(roundTrip(1, QStringLiteral("before-acceptance")));
    EXPECT_EQ(MessageCleanupSync::instance().runCount(), runsBefore);
    service.sendLoginReply(1, QStringLiteral(R"({"code":0,"firstLoginTime":9})"));
    ASSERT_TRUE(waitConnected());
    // The forced run after the login; the ticks that follow fall within its minimum interval.
    ASSERT_TRUE(wait([&] { return service.framesOfType(Protocol::kKeepAlive).size() >= 3; }));
    EXPECT_EQ(MessageCleanupSync::instance().runCount(), runsBefore + 1);
}

TEST_F(WebSocketManagerTest, AcceptanceWithoutAnIntegerFirstLoginTimeStillSetsTheFlag)
{
    // One reply lacks firstLoginTime and the other gives it as a string; the code 0 is valid in
    // both, so the login itself is accepted.
    for (const char *reply : {R"({"code":0})", R"({"code":0,"firstLoginTime":"17"})"}) {
        SCOPED_TRACE(reply);
        WebSocketManager::disconnectIfPresent();
        service.clearRecords();
        // Taken anew in each round, because the previous round has added its own error line.
        const int errorsBefore = diagnosticsLinesNaming(QStringLiteral("ImFrameError"));
        service.queueLoginReplies({QString::fromUtf8(reply)});
        auto manager = start(QStringLiteral("42"), QStringLiteral("tok-%1").arg(service.connectionCount()));
        ASSERT_TRUE(waitConnected());
        // The handling of the reply ended at the bad value: no heartbeat, firstLoginTime untouched.
        EXPECT_FALSE(manager->heartbeatRunning());
        EXPECT_EQ(manager->loginInfo().firstLoginTime, 0);
        EXPECT_EQ(diagnosticsLinesNaming(QStringLiteral("ImFrameError")), errorsBefore + 1);
    }
}

TEST(WebSocketGlobalVm, NotifiesOnEverySetAlsoWhenUnchanged)
{
    GlobalWebSocketVm &vm = GlobalWebSocketVm::instance();
    // Set before the spy exists, so this call is not counted. The three that follow are false to
    // false, false to true and true to true; a setter that skipped equal values would give 1
    // instead of 3.
    vm.setIsConnected(false);
    QSignalSpy spy(&vm, &GlobalWebSocketVm::changed);
    vm.setIsConnected(false);
    vm.setIsConnected(true);
    vm.setIsConnected(true);
    EXPECT_EQ(spy.count(), 3);
    EXPECT_TRUE(vm.isConnected());
    // Leaves the singleton's flag down for the tests that follow.
    vm.setIsConnected(false);
    EXPECT_FALSE(vm.isConnected());
}

namespace {

// The real wiring with each hook's body replaced by a recorder under the same name, in the same place: the
// order the app root installs is the order recorded, and no feature code runs.
class WebSocketWiredHooksTest : public WebSocketManagerTest {
protected:
    void SetUp() override
    {
        // Must come first: it installs the wiring, and only then do the hook lists have names to
        // replace.
        WebSocketManagerTest::SetUp();
        // Keeps the timer from adding ticks of its own to the recorded calls; it has to be set
        // before a manager starts its heartbeat.
        WebSocketManager::heartbeatPeriod = std::chrono::hours(1); // the test drives the ticks
        OrderedHooks<void()> &reloads = GlobalWebSocketVm::linkUpReloads();
        for (const QString &name : reloads.names())
            reloads.add(name, [this, name] { calls << name; });
        OrderedHooks<void(bool)> &cleanup = WebSocketManager::cleanupSyncs();
        for (const QString &name : cleanup.names())
            cleanup.add(name, [this, name](bool force) {
                // Marks a forced run in the recorded name, so that one string comparison covers
                // the order and the argument together.
                calls << (force ? name + QStringLiteral("(force)") : name);
            });
        OrderedHooks<void()> &foreground = WebSocketManager::foregroundSyncs();
        for (const QString &name : foreground.names())
            foreground.add(name, [this, name] { calls << name; });
    }

    // The expected order of the link-up hooks. Comparing whole lists means that a hook added,
    // removed or moved in the app's wiring fails the test until this list is updated.
    const QStringList linkUpReloads{
        QStringLiteral("SessionVm.getNewSessionList"),
        QStringLiteral("ChatVM.reAddMessage"),
        QStringLiteral("GroupVm.getGroupList"),
        QStringLiteral("FriendVm.getFriendList"),
        QStringLiteral("FriendVm.getUnhandledFriendRequestCount"),
    };
    QStringList calls;
};

} // namespace

TEST_F(WebSocketWiredHooksTest, EachTimeTheLinkComesUpTheForcedCleanupThenTheFiveReloadsRunInOrder)
{
    const QStringList expected =
        QStringList{QStringLiteral("MessageCleanupSync.sync(force)")} + linkUpReloads;
    auto manager = start();
    ASSERT_TRUE(waitConnected());
    // Compared without a further wait: once the flag is seen as true, the cleanup and the reloads
    // have already run.
    EXPECT_EQ(calls, expected);

    // A drop sets the flag to false (nothing runs); the reconnected link runs them all again.
    calls.clear();
    service.abortConnection(1);
    ASSERT_TRUE(wait([&] { return !GlobalWebSocketVm::instance().isConnected(); }));
    // The flag's change signal is also sent for false, so this shows that the reloads react only
    // to a rising link.
    EXPECT_EQ(calls, QStringList());
    ASSERT_TRUE(waitLogins(2));
    ASSERT_TRUE(waitConnected());
    EXPECT_EQ(calls, expected);
}

TEST_F(WebSocketWiredHooksTest, AHeartbeatRunsTheCleanupSyncThenTheConversationSyncOnlyInTheForeground)
{
    auto manager = start();
    ASSERT_TRUE(waitConnected());
    const QStringList everyTick{QStringLiteral("MessageCleanupSync.sync")};
    const struct {
        AppLifecycleState state;
        QStringList expected;
    } cases[] = {
        {AppLifecycleState::resumed, everyTick + QStringList{QStringLiteral("SessionVm.syncIfDue")}},
        {AppLifecycleState::inactive, everyTick},
        {AppLifecycleState::hidden, everyTick},
        {AppLifecycleState::paused, everyTick},
        {AppLifecycleState::detached, everyTick},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(appLifecycleStateName(c.state).toStdString());
        app_state::setLifecycleState(c.state);
        // Also discards the calls recorded when the link came up, so each case sees one tick
        // alone.
        calls.clear();
        const int keepAlives = service.framesOfType(Protocol::kKeepAlive).size();
        // Runs one tick by hand. The hooks have run when it returns, so they are compared at once,
        // while the keep-alive still has to travel to the service.
        manager->sendHeartbeat();
        EXPECT_EQ(calls, c.expected);
        ASSERT_TRUE(
            wait([&] { return service.framesOfType(Protocol::kKeepAlive).size() == keepAlives + 1; }));
    }
}

} // namespace web_socket_manager_test
