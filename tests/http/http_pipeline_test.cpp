/*
 * Drives http_request::_startRequest() against local servers and checks what the caller gets back
 * (status, msg, data, error) along with the visible side effects: toasts, loading overlay, log-out
 * and page changes. Most tests queue a reply on the fixture's dev() service, start a request, run
 * its task to the end and then read what the service received. Transport faults come from raw TCP
 * servers instead; those tests set TELVI_API_BASE_URL first and then call initDio(), so that
 * relative paths go to the new port. The base URL, the time-outs, the toast host and the signed-in
 * user are process-wide state, so the order of set-up, request and check matters in each test.
 */
#include <QElapsedTimer>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "app/components/loading_overlay.h"
#include "app/http/api_call.h"
#include "app/http/api_network_exception.h"
#include "app/http/http_api_request.h"
#include "app/http/http_request.h"
#include "app/im/web_socket_manager.h"
#include "app/router/navigator.h"
#include "app/utils/aes_util.h"
#include "app/utils/detached_task.h"
#include "app/views/auth/login.h"
#include "app/views/auth/name_auth_view.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/message/session_vm.h"
#include "tests/support/http_test_support.h"
#include "tests/support/refused_port.h"
#include "tests/support/scripted_tcp_server.h"
#include "tests/support/timer_audit.h"

namespace http_pipeline_test {

namespace {

// Relative, with no leading slash: it is resolved against the configured base URL, and the same
// text is the key under which dev() queues and looks up replies.
const QString kPath = QStringLiteral("io-test/api/thing");

// Encrypts the envelope at the time of the call, so the key in force when this runs counts, not
// the one in force when the request starts. The listener is left unset; tests that need one add it
// to the returned copy.
HttpApiRequest postRequest(bool toast)
{
    auto request = HttpApiRequest::post(kPath);
    request.params(Json{{"newData", AesUtil::encrypt(QStringLiteral("{\"a\":1}"))}});
    request.showErrorToast = toast;
    return request;
}

// Answers every request with a 200 JSON reply whose body comes one piece every `gap`, so the whole reply
// takes longer than a request's inactivity limit while data keeps moving. It serves from a thread of its own:
// were it on the test's thread, a pause of that thread (a busy machine) would hold the next piece back until
// the piece and the client's limit fell due in the same turn of the event loop, and the limit would pass
// although the server never stopped sending.
class TricklingServer {
public:
    // The server is created without a parent because QObject::moveToThread() refuses an object
    // that has one. The move comes before the thread starts and before listening, so connections
    // are accepted, answered and timed on m_thread.
    TricklingServer(QByteArray body, std::chrono::milliseconds gap) : m_server(new QTcpServer)
    {
        m_server->moveToThread(&m_thread);
        // The lambda captures this local pointer rather than `this`, so the handler running on the
        // other thread does not touch the members of the test's object.
        QTcpServer *server = m_server;
        // Passing the server as context object ties the handler to the server's thread and drops
        // the connection when the server is deleted.
        QObject::connect(server, &QTcpServer::newConnection, server, [server, body, gap] {
            // One newConnection signal can stand for several waiting sockets, so the queue is
            // drained until it returns null.
            while (QTcpSocket *socket = server->nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [socket, body, gap] { answer(socket, body, gap); });
        });
        // The default QThread::run() enters an event loop. Without it the blocking calls in
        // start() and the destructor would wait forever, and no timer would tick.
        m_thread.start();
    }
    // The order matters: the server is deleted while its event loop still runs, then the loop is
    // told to quit, then the thread is joined. Destroying a QThread that is still running ends the
    // process.
    ~TricklingServer()
    {
        // The server, its links and their timers end on the thread they run on.
        QMetaObject::invokeMethod(
            m_server, [server = m_server] { delete server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    TricklingServer(const TricklingServer &) = delete;
    TricklingServer &operator=(const TricklingServer &) = delete;

    // Listens on the server's own thread and blocks until that is done, so m_port is already
    // written when this reads it. Port 0 asks the system for a free port; a return value of 0
    // means listening failed. Must be called from a thread other than m_thread, since a blocking
    // queued call to one's own thread deadlocks.
    quint16 start()
    {
        QMetaObject::invokeMethod(
            m_server,
            [this] { m_port = m_server->listen(QHostAddress::LocalHost, 0) ? m_server->serverPort() : 0; },
            Qt::BlockingQueuedConnection);
        return m_port;
    }
    // Useful only after start() has succeeded; until then the port in the URL is 0.
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

private:
    // Sends the header block at once and then one byte of the body per timer tick, so the first
    // body byte follows the headers by one gap. Runs on the server's thread, called from
    // readyRead.
    static void answer(QTcpSocket *socket, const QByteArray &body, std::chrono::milliseconds gap)
    {
        // The request is read only to empty the buffer; its content does not influence the reply.
        socket->readAll();
        // A request can arrive in several chunks, for instance headers first and body later, and
        // each raises readyRead. The flag on the socket makes the first chunk start the reply and
        // the later ones do nothing more than be discarded.
        if (socket->property("answering").toBool())
            return;
        socket->setProperty("answering", true);
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n");
        // The socket owns the timer, so a client that goes away takes the timer along once its
        // socket is deleted.
        auto *timer = new QTimer(socket);
        timer->setInterval(gap);
        // The count sits behind a shared pointer because the lambda is not mutable: it can change
        // the number pointed to, but not a captured number of its own.
        auto sent = std::make_shared<qsizetype>(0);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, sent, body] {
            socket->write(body.mid(*sent, 1));
            // The count goes up after the byte is written, so a body of 37 bytes sends offsets 0
            // to 36 and stops on tick 37. disconnectFromHost() lets bytes still waiting to be
            // written go out before the link closes.
            if (++*sent >= body.size()) {
                timer->stop();
                socket->disconnectFromHost();
            }
        });
        timer->start();
    }

    QThread m_thread;
    // Owned by this class but deleted by hand in the destructor, because the deletion has to
    // happen on m_thread.
    QTcpServer *m_server;
    // Written on m_thread inside start() and read by the caller afterwards; the blocking call
    // orders the two, so no lock is needed.
    quint16 m_port = 0;
};

} // namespace

// Groups the tests that need no page stack; those that check log-out and page changes use
// HttpAppReaction.
class HttpPipeline : public HttpTestBase {};

// Every reply-shaped row of the outcome table, with the error toast on and off.
TEST_F(HttpPipeline, MapsEveryReplyToItsOutcome)
{
    // One reply and all that a caller can observe of it. The toast is a separate column because it
    // is not simply the msg: a success with the msg "ok" shows none, and neither does a refusal
    // whose msg is only the reason phrase.
    struct Row {
        const char *name;
        DevService::Reply reply;
        std::int64_t status;
        QString msg; // getMsg
        bool error;
        QString toast; // with the toast flag on; empty = none
    };
    const QString refused = QStringLiteral("余额不足");
    const QString network = http_request::networkErrorText();
    const QString unknown = http_request::unknownErrorText();
    DevService::Reply emptyJson = DevService::textReply("", "application/json");
    DevService::Reply noMsgEmptyReason = DevService::jsonReply(Json{{"status", 10010}});
    noMsgEmptyReason.reason = " ";
    // Three groups of outcome. A readable reply keeps the service's status and is no error, even
    // when it is a refusal such as 10010. An HTTP failure gives the HTTP code and the network
    // text, whatever the body says: a body status of 10000 under HTTP 500 still ends as 500. A
    // reply under HTTP 200 with the wrong shape gives -101; types are not converted, so "10000" as
    // text and 10000.5 are both rejected.
    const std::vector<Row> rows = {
        {"success 10000", dev().plainReply(10000, Json(dev().encrypt("{\"x\":1}")), QString()), 10000,
         QString(), false, QString()},
        {"success 200", dev().plainReply(200, nullptr, QStringLiteral("ok")), 200, QStringLiteral("ok"),
         false, QString()},
        {"service refusal", dev().envelopeReply(10010, std::nullopt, refused), 10010, refused, false,
         refused},
        {"refusal with plain msg", dev().plainReply(10010, nullptr, QStringLiteral("请稍后")), 10010,
         QStringLiteral("请稍后"), false, QStringLiteral("请稍后")},
        {"refusal with empty msg", dev().plainReply(10010, nullptr, QString()), 10010, QString(), false,
         QString()},
        {"no status takes HTTP 200", DevService::jsonReply(Json{{"data", "d"}, {"msg", ""}}), 200, QString(),
         false, QString()},
        {"empty JSON body", emptyJson, 200, QStringLiteral("OK"), false, QString()},
        // The reason phrase stands in for the absent msg, but a refusal does not toast the "OK" of a
        // status line.
        {"no msg takes the reason phrase", DevService::jsonReply(Json{{"status", 10010}}), 10010,
         QStringLiteral("OK"), false, QString()},
        {"HTTP 500", DevService::jsonReply(Json{{"status", 10000}}, 500), 500, network, true, network},
        {"HTTP 404 text", DevService::textReply("missing", "text/plain", 404), 404, network, true, network},
        {"status as text", DevService::jsonReply(Json{{"status", "10000"}, {"msg", ""}}), -101, unknown, true,
         unknown},
        {"status as fraction", DevService::jsonReply(Json{{"status", 10000.5}, {"msg", ""}}), -101, unknown,
         true, unknown},
        {"msg not text", DevService::jsonReply(Json{{"status", 10000}, {"msg", 5}}), -101, unknown, true,
         unknown},
        {"JSON under text type", DevService::textReply("{\"status\":10000}", "text/plain"), -101, unknown,
         true, unknown},
        {"body is a list", DevService::jsonReply(Json::array({1, 2})), -101, unknown, true, unknown},
        {"body is not JSON", DevService::textReply("{oops", "application/json"), -101, unknown, true,
         unknown},
    };
    for (const Row &row : rows) {
        // Each row runs with the flag off and on, which shows that the flag changes the toast and
        // leaves status, msg and error alone.
        for (bool toast : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (toast ? " (toast on)" : " (toast off)"));
            IMToast::setOverlayHost(nullptr);
            // A new host widget for each run, so that the toast read below belongs to this row and
            // not to an earlier one.
            QWidget host;
            IMToast::setOverlayHost(&host);
            dev().queueReply(kPath, row.reply);
            const BaseResponse response = run(http_request::_startRequest(postRequest(toast)));
            EXPECT_EQ(response.status, row.status);
            EXPECT_EQ(response.getMsg(), row.msg);
            EXPECT_EQ(response.error, row.error);
            EXPECT_EQ(toastText(), toast ? row.toast : QString());
            // The bookkeeping entry has to be gone after a failure as well as after a success, or
            // the list would grow with each failed request.
            EXPECT_TRUE(http_request::_requestingList().isEmpty());
        }
    }
    // The hosts were local to the loop body, so the process-wide setting is cleared for the tests
    // that follow.
    IMToast::setOverlayHost(nullptr);
}

// The data reaches the caller as JSON text, not as a parsed object. That is why the key order b, a
// survives and why toJson() shows the data as a string with escaped quotes.
TEST_F(HttpPipeline, SuccessCarriesTheEncipheredDataForTheCaller)
{
    dev().queueReply(kPath, dev().envelopeReply(10000, Json{{"b", 2}, {"a", 1}}));
    const BaseResponse response = run(http_request::_startRequest(postRequest(true)));
    ASSERT_TRUE(response.isSuccess());
    EXPECT_TRUE(response.data.is_string());
    EXPECT_EQ(response.getData(), QStringLiteral("{\"b\":2,\"a\":1}"));
    EXPECT_EQ(json_util::dump(response.toJson()),
              QStringLiteral("{\"status\":10000,\"data\":\"{\\\"b\\\":2,\\\"a\\\":1}\",\"msg\":\"\"}"));
}

// An absent msg or data reads as the four letters "null", not as an empty string, so callers
// cannot detect absence with isEmpty(). A refusal status alone does not set the error flag.
TEST_F(HttpPipeline, AbsentValuesReadAsNull)
{
    BaseResponse local(10010, std::nullopt);
    EXPECT_EQ(local.getMsg(), QStringLiteral("null"));
    EXPECT_EQ(local.getData(), QStringLiteral("null"));
    EXPECT_FALSE(local.error);
}

// The transport rows: refused, reset after the status line, a reply that never comes, a broken
// status line, a body cut short by a close; all give "请检查网络~" with -1 (no usable reply).
TEST_F(HttpPipeline, TransportFailuresWithoutAReplyGiveMinusOne)
{
    struct Row {
        const char *name;
        ScriptedTcpServer::Action action;
        QByteArray raw;
    };
    // The two rows with Content-Length: 100 send far fewer bytes, so the client is still waiting
    // for the body when the link ends. One ends by a reset and the other by a plain close, and
    // both must count as no usable reply even though a 200 status line had arrived.
    const std::vector<Row> rows = {
        {"reset mid-reply", ScriptedTcpServer::Action::sendRawThenReset,
         "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"status\":"},
        {"held reply", ScriptedTcpServer::Action::hold, {}},
        {"malformed status line", ScriptedTcpServer::Action::sendRaw, "HTTP/1.1 OK-ish\r\n\r\n"},
        {"closed before the announced end", ScriptedTcpServer::Action::sendRaw,
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 100\r\n\r\npartial"},
        {"closed without a reply", ScriptedTcpServer::Action::closeAtOnce, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new server per row starts with a request count of zero and a port of its own, so
        // nothing left from the previous row can satisfy the checks.
        ScriptedTcpServer server;
        ASSERT_NE(server.start(), 0);
        server.script(row.action, row.raw);
        // The variable is set before initDio() runs, so that the configuration picks up this row's
        // port.
        qputenv("TELVI_API_BASE_URL", server.baseUrl().toUtf8());
        AppInitConfig::instance().initDio();
        // Only the held reply ends by the time-out. The others end by what the server does, so their limit
        // stays out of the way: a short one could end them before the request even left on a busy machine,
        // and the outcome would be the time-out's rather than the server's. (The harness restores the
        // defaults afterwards.)
        const bool held = row.action == ScriptedTcpServer::Action::hold;
        http_request::receiveTimeout = held ? std::chrono::milliseconds(100) : http_request::kDefaultTimeout;
        http_request::sendTimeout = http_request::receiveTimeout;
        const BaseResponse response = run(http_request::_startRequest(postRequest(true)));
        // The server acted on the request (the HTTP stack may resend once on a link that closed before any
        // reply). The held one may have been given up before it left: that is a time-out too.
        if (!held)
            EXPECT_GE(server.requestCount(), 1);
        // The status is -1 rather than 200 even in the rows where the 200 status line was
        // received: an HTTP status counts only once the reply is complete.
        EXPECT_EQ(response.status, -1);
        EXPECT_EQ(response.msg, http_request::networkErrorText());
        EXPECT_TRUE(response.error);
        EXPECT_EQ(toastText(), http_request::networkErrorText());
    }

    // The refused case stands outside the table because it needs a port that turns connections
    // away, not a server with a script.
    SCOPED_TRACE("refused");
    const RefusedPort refused;
    ASSERT_NE(refused.port(), 0);
    qputenv("TELVI_API_BASE_URL", QStringLiteral("http://127.0.0.1:%1").arg(refused.port()).toUtf8());
    AppInitConfig::instance().initDio();
    IMToast::setOverlayHost(nullptr);
    QWidget host;
    IMToast::setOverlayHost(&host);
    const BaseResponse response = run(http_request::_startRequest(postRequest(true)));
    EXPECT_EQ(response.status, -1);
    EXPECT_TRUE(response.error);
    EXPECT_EQ(toastText(), http_request::networkErrorText());
    // Detached while the local host widget still exists, so the toast code is not left holding a
    // widget that has gone out of scope.
    IMToast::setOverlayHost(nullptr);
}

// A reply that never comes ends as a network failure on a precise timer, never before the limit: twenty
// requests whose limits end on every phase of a coarse timer's rounding grid (Qt's own transfer limit is
// coarse, and from 20 s on rounds to whole seconds).
TEST_F(HttpPipeline, AReplyThatNeverComesTimesOutOnAPreciseTimerNeverEarly)
{
    ScriptedTcpServer server;
    ASSERT_NE(server.start(), 0);
    server.script(ScriptedTcpServer::Action::hold);
    qputenv("TELVI_API_BASE_URL", server.baseUrl().toUtf8());
    AppInitConfig::instance().initDio();

    // Created before the first request starts, so that it is already watching when the requests
    // set up their timers.
    const TimerAudit audit;
    const std::vector<std::chrono::milliseconds> limits = timeoutProbeIntervals();
    // Shared with the requests: one that outlasts a failed wait below still has its clock.
    const auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    // The value -1 marks a time not taken yet, and the wait below relies on it: a request counts
    // as finished once endedNs is 0 or more.
    struct Outcome {
        qint64 startedNs = -1;
        qint64 endedNs = -1;
        std::optional<std::int64_t> status;
    };
    // Sized once and not resized afterwards. Each request writes to its own index, and the shared
    // pointer keeps the vector alive for a request that outlasts the test body.
    auto outcomes = std::make_shared<std::vector<Outcome>>(limits.size());
    for (std::size_t i = 0; i < limits.size(); ++i) {
        // The limit is read when a request starts.
        http_request::sendTimeout = limits[i];
        // Both limits get the same value, so the request ends at limits[i] whichever of the two
        // applies to the held reply.
        http_request::receiveTimeout = limits[i];
        (*outcomes)[i].startedNs = clock->nsecsElapsed();
        // The lambda captures nothing and takes everything as parameters on purpose. Parameters
        // are copied or moved into the coroutine's frame, whereas captures would live in the
        // lambda object, which is gone at the end of this statement while the coroutine is still
        // suspended. The start time is taken just before, so set-up work can lengthen the measured
        // span but not shorten it.
        startDetached(
            [](QCoro::Task<BaseResponse> request, std::shared_ptr<std::vector<Outcome>> into, std::size_t at,
               std::shared_ptr<const QElapsedTimer> clock) -> QCoro::Task<void> {
                const BaseResponse response = co_await std::move(request);
                (*into)[at].endedNs = clock->nsecsElapsed();
                (*into)[at].status = response.status;
            }(http_request::_startRequest(postRequest(false)), outcomes, i, clock),
            "held request");
    }
    // The requests run side by side, so the wait is governed by the longest limit and not by their
    // sum. The ten seconds are a cap for a failing run, not an expected duration.
    ASSERT_TRUE(test_wait::until(
        [&] {
            return std::all_of(outcomes->begin(), outcomes->end(),
                               [](const Outcome &o) { return o.endedNs >= 0; });
        },
        10000));

    for (std::size_t i = 0; i < limits.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "limit " << limits[i].count() << " ms");
        const Outcome &o = (*outcomes)[i];
        EXPECT_EQ(o.status, std::optional<std::int64_t>(-1));
        // Compared in nanoseconds with no tolerance, since rounding to milliseconds could hide an
        // early end. With a limit of 100 ms, a span of 99,750,000 ns fails and is reported as 250
        // us early.
        const qint64 tookNs = o.endedNs - o.startedNs;
        EXPECT_GE(tookNs, std::chrono::nanoseconds(limits[i]).count())
            << "ended " << (std::chrono::nanoseconds(limits[i]).count() - tookNs) / 1000 << " us early";
        // The audit is asked for timers with exactly this interval. An empty list has to fail
        // here: the loop below would otherwise pass without checking anything, although the limit
        // had been kept by some other means.
        const auto fired = audit.firedWithInterval(limits[i]);
        ASSERT_FALSE(fired.empty());
        for (const TimerAudit::Fired &timer : fired)
            EXPECT_EQ(timer.type, Qt::PreciseTimer) << TimerAudit::typeName(timer.type);
    }
}

// The limit is one of inactivity: a reply that keeps arriving in pieces runs past it and is read whole.
TEST_F(HttpPipeline, AReplyThatKeepsArrivingOutlastsTheLimit)
{
    // The body is 37 bytes long, and one byte per 40 ms makes 37 x 40 = 1480 ms. A longer or
    // shorter text changes how far the reply runs past the limit.
    const QByteArray body = "{\"status\":10000,\"data\":null,\"msg\":\"\"}";
    TricklingServer server(body, std::chrono::milliseconds(40));
    ASSERT_NE(server.start(), 0);
    qputenv("TELVI_API_BASE_URL", server.baseUrl().toUtf8());
    AppInitConfig::instance().initDio();
    // The whole reply takes about 1.5 s, three times the limit; a piece comes every 40 ms.
    http_request::sendTimeout = std::chrono::milliseconds(500);
    // The limit of 500 ms leaves room for about twelve gaps of 40 ms, so a few late pieces on a
    // busy machine do not count as silence.
    http_request::receiveTimeout = std::chrono::milliseconds(500);
    QElapsedTimer clock;
    clock.start();
    const BaseResponse response = run(http_request::_startRequest(postRequest(false)));
    // Shows that the reply really outlasted the limit; without this check a fast reply would pass
    // the test and prove nothing about inactivity.
    EXPECT_GT(clock.elapsed(), 500);
    EXPECT_FALSE(response.error);
    EXPECT_EQ(response.status, std::optional<std::int64_t>(10000));
}

// Three requests that fail before anything is sent, each for a different reason: no base URL, a
// target that is not allowed, and a malformed envelope. All end with -101, the status also used
// for replies that cannot be read, so the last line checks that the service saw no request.
TEST_F(HttpPipeline, UnusableTargetsEndAsTheUnexpectedErrorWithoutSending)
{
    const QString unknown = http_request::unknownErrorText();
    {
        SCOPED_TRACE("relative path before the network configuration");
        // Drops the network configuration, which leaves the relative path with nothing to be
        // resolved against.
        AppInitConfig::resetForTest();
        const BaseResponse response = run(http_request::_startRequest(postRequest(false)));
        EXPECT_EQ(response.status, -101);
        EXPECT_EQ(response.msg, unknown);
        EXPECT_TRUE(response.error);
    }
    {
        SCOPED_TRACE("plain http to a remote host");
        // Plain http is accepted for the loopback addresses used elsewhere in these tests but not
        // for a remote name. The .invalid domain is reserved and does not resolve, so even an
        // attempt to send would reach nobody.
        auto request = HttpApiRequest::post(QStringLiteral("http://api.example.invalid/io-test"));
        const BaseResponse response = run(http_request::_startRequest(request));
        EXPECT_EQ(response.status, -101);
    }
    {
        SCOPED_TRACE("newData that is not text");
        // Restores the configuration that the first block removed; otherwise this request would
        // fail for the missing base URL and not for its newData.
        AppInitConfig::instance().initDio();
        auto request = HttpApiRequest::post(kPath);
        request.params(Json{{"newData", Json{{"a", 1}}}});
        const BaseResponse response = run(http_request::_startRequest(request));
        EXPECT_EQ(response.status, -101);
    }
    EXPECT_TRUE(dev().requests().isEmpty());
}

// With a key the cipher cannot use (or without its library) the parameters encrypt to nothing: such an
// envelope is never sent, and the caller gets a failure, not the service's answer to an empty request.
TEST_F(HttpPipeline, AnEnvelopeThatCouldNotBeEncryptedIsNotSent)
{
    // Uses the same path as kPath, so the reply queued under kPath further down answers the
    // request made from this row.
    const ApiEndpoint row{"io-test/api/thing", ApiEndpoint::Method::post, ApiEndpoint::Body::envelope, false,
                          false};
    // Both the value and the fact that it was set are saved, because qgetenv() returns an empty
    // array for a variable that is unset as well as for one set to nothing.
    const QByteArray had = qgetenv("TELVI_PAYLOAD_KEY");
    const bool wasSet = qEnvironmentVariableIsSet("TELVI_PAYLOAD_KEY");
    qputenv("TELVI_PAYLOAD_KEY", "short");
    // The parameters are encrypted while the request is built. The unusable key is therefore
    // needed for this one line, and the environment can be put back before the request is started.
    HttpApiRequest request = api_call::request(row, Json{{"a", 1}});
    if (wasSet)
        qputenv("TELVI_PAYLOAD_KEY", had);
    else
        qunsetenv("TELVI_PAYLOAD_KEY");
    // The failed encryption is recorded on the request itself as a non-empty text. _startRequest()
    // still fails it later although the key is back by then.
    EXPECT_FALSE(request.unsendable.isEmpty());

    const BaseResponse response = run(http_request::_startRequest(request));
    EXPECT_TRUE(response.error);
    // The status -102 with its own text sets this apart from -101, so a caller can tell a request
    // that could not be built from an unexpected error.
    EXPECT_EQ(response.status, -102);
    EXPECT_EQ(response.msg, http_request::requestErrorText());
    EXPECT_TRUE(dev().requests().isEmpty());

    // With the key back the same row goes out.
    dev().queueReply(kPath, dev().envelopeReply(10000, Json{{"a", 1}}));
    const BaseResponse sent = run(api_call::call(row, Json{{"a", 1}}));
    EXPECT_TRUE(sent.isSuccess());
    // Exactly one request in total: the second one. The refused envelope did not go out late once
    // the key was restored.
    EXPECT_EQ(dev().requests().size(), 1);
}

TEST_F(HttpPipeline, AbsoluteUrlIsSentUnchangedWithoutTheBase)
{
    // A second service on a port of its own. The request must turn up there and not at dev(),
    // which is still the configured base.
    DevService other;
    ASSERT_NE(other.start(), 0);
    other.queueReply(QStringLiteral("elsewhere/x"), DevService::plainReply(10000, "fine", QString()));
    auto request = HttpApiRequest::get(other.baseUrl() + QStringLiteral("/elsewhere/x"));
    const BaseResponse response = run(http_request::_startRequest(request));
    EXPECT_EQ(response.status, 10000);
    ASSERT_EQ(other.requests().size(), 1);
    EXPECT_TRUE(dev().requests().isEmpty());
}

// The reply itself is a success with 10000, but the listener's end callback throws. The caller
// then gets -101 with the exception's own text in place of the general one, and no toast although
// the flag is on.
TEST_F(HttpPipeline, ErrorsRaisedAfterTheReplyGiveTheirOwnTextAndNoToast)
{
    QStringList calls;
    // The callbacks capture `calls` by reference; this works because run() finishes the request
    // before the local list goes out of scope.
    auto listener =
        std::make_shared<QvRequestListener>([&](const QString &) { calls << "start"; },
                                            [&](const QString &) {
                                                // Recorded before the throw, so the list shows that
                                                // the end callback ran and that the error callback
                                                // followed it for the same request.
                                                calls << "end";
                                                throw std::runtime_error("listener broke");
                                            },
                                            [&](const QString &, std::exception_ptr error, const QString &) {
                                                calls << "error";
                                                EXPECT_TRUE(error != nullptr);
                                            },
                                            QStringLiteral("test"));
    dev().queueReply(kPath, dev().plainReply(10000, nullptr, QString()));
    auto request = postRequest(true);
    request.listener = listener;
    const BaseResponse response = run(http_request::_startRequest(request));
    EXPECT_EQ(response.status, -101);
    EXPECT_EQ(response.msg, QStringLiteral("listener broke"));
    EXPECT_TRUE(response.error);
    // The reply's content is dropped once the listener fails, so a caller cannot mistake the
    // result for a partial success.
    EXPECT_TRUE(response.data.is_null());
    EXPECT_EQ(toastText(), QString());
    EXPECT_EQ(calls, (QStringList{"start", "end", "error"}));
}

// Both the success and the HTTP 500 path must take the overlay down and empty the list of running
// requests; an overlay left behind after a failure would block the window.
TEST_F(HttpPipeline, DefaultListenerShowsTheOverlayUntilTheRequestEnds)
{
    EXPECT_EQ(HttpApiRequest::defaultListener()->toString(), QStringLiteral("defaultListener"));
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failing" : "succeeding");
        DevService::Reply reply =
            fails ? DevService::jsonReply(Json::object(), 500) : dev().plainReply(10000, nullptr, QString());
        // The service keeps the reply back until releaseHeld(), which gives the test a moment in
        // which the request is surely under way and the overlay can be observed.
        reply.hold = true;
        dev().queueReply(kPath, reply);
        auto request = postRequest(false);
        request.needLoading(true);
        // The outcome is shared between the test and the capturing task, so the result can be
        // polled here while the task writes to it.
        auto out = std::make_shared<foundations_test::TaskOutcome<BaseResponse>>();
        auto runner = foundations_test::captureTask(http_request::_startRequest(request), out);
        // A held reply means the request has reached the service, so the overlay checks that
        // follow do not depend on how fast it was sent.
        ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }, 5000));
        EXPECT_GE(LoadingOverlay::count(), 1);
        EXPECT_EQ(http_request::_requestingList().size(), 1);
        dev().releaseHeld();
        ASSERT_TRUE(test_wait::until([&] { return out->done; }, 5000));
        EXPECT_EQ(LoadingOverlay::count(), 0);
        EXPECT_TRUE(http_request::_requestingList().isEmpty());
    }
}

// Pins down that the overlay is not counted per request: with two loading requests running, the
// end of either one hides it while the other is still waiting.
TEST_F(HttpPipeline, TheFirstLoadingRequestToFinishHidesTheSharedOverlay)
{
    DevService::Reply reply = dev().plainReply(10000, nullptr, QString());
    reply.hold = true;
    dev().queueReply(kPath, reply);
    dev().queueReply(kPath, reply);
    auto request = postRequest(false);
    request.needLoading(true);
    auto first = std::make_shared<foundations_test::TaskOutcome<BaseResponse>>();
    auto second = std::make_shared<foundations_test::TaskOutcome<BaseResponse>>();
    auto r1 = foundations_test::captureTask(http_request::_startRequest(request), first);
    auto r2 = foundations_test::captureTask(http_request::_startRequest(request.needLoading(true)), second);
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 2; }, 5000));
    EXPECT_TRUE(LoadingOverlay::count() >= 1);
    // Releases one of the two replies. Which request it belongs to is not fixed, hence the wait
    // for either of them.
    dev().releaseHeld(1);
    ASSERT_TRUE(test_wait::until([&] { return first->done || second->done; }, 5000));
    // Makes sure that one request is still open, so the overlay count of 0 on the next line really
    // is measured during a running request.
    EXPECT_FALSE(first->done && second->done);
    EXPECT_EQ(LoadingOverlay::count(), 0);
    dev().releaseHeld();
    ASSERT_TRUE(test_wait::until([&] { return first->done && second->done; }, 5000));
    // The second request ends with the overlay already hidden; hiding it again must do no harm and
    // must not bring it back.
    EXPECT_EQ(LoadingOverlay::count(), 0);
}

// needLoading(false) changes nothing: it neither removes a listener nor sets one.
// needLoading(true) replaces whatever is there, so a custom listener has to be assigned after it,
// not before.
TEST_F(HttpPipeline, NeedLoadingFalseKeepsTheListener)
{
    auto request = HttpApiRequest::get(kPath);
    EXPECT_EQ(request.listener, nullptr);
    request.needLoading(false);
    EXPECT_EQ(request.listener, nullptr);
    auto custom = std::make_shared<QvRequestListener>(nullptr, nullptr, nullptr, QStringLiteral("mine"));
    request.listener = custom;
    request.needLoading(false);
    EXPECT_EQ(request.listener, custom);
    request.needLoading(true);
    EXPECT_EQ(request.listener->name(), QStringLiteral("defaultListener"));
}

TEST_F(HttpPipeline, GetSendsParamsAsQueryAndAsJsonBody)
{
    dev().queueReply(kPath, dev().plainReply(10000, nullptr, QString()));
    auto request = HttpApiRequest::get(kPath);
    // The value holds a space, an ampersand and a plus on purpose. Unescaped, "a b&c+d" would end
    // at the ampersand, and the plus could be read back as a space.
    request.params(Json{{"param", "a b&c+d"}, {"n", 3}});
    run(http_request::_startRequest(request));
    const auto sent = dev().lastRequest(kPath);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->method, "GET");
    EXPECT_EQ(sent->query.queryItemValue(QStringLiteral("param"), QUrl::FullyDecoded),
              QStringLiteral("a b&c+d"));
    // The number 3 becomes text in the query, while the JSON body checked below keeps it as a
    // number.
    EXPECT_EQ(sent->query.queryItemValue(QStringLiteral("n")), QStringLiteral("3"));
    ASSERT_TRUE(sent->json);
    EXPECT_EQ(json_util::dump(*sent->json), QStringLiteral("{\"param\":\"a b&c+d\",\"n\":3}"));
    EXPECT_EQ(sent->header("content-type"), "application/json; charset=utf-8");
}

// The keys are given as z, a: a sorted map anywhere on the way would turn them round. The Chinese
// text shows that the encryption works on whole UTF-8 text, and the empty query that a POST does
// not repeat its parameters in the URL.
TEST_F(HttpPipeline, PostCarriesTheEnvelopeWithKeyOrderKept)
{
    dev().queueReply(kPath, dev().plainReply(10000, nullptr, QString()));
    auto request = HttpApiRequest::post(kPath);
    request.params(Json{{"newData", AesUtil::encrypt(QStringLiteral("{\"z\":1,\"a\":\"中文\"}"))}});
    run(http_request::_startRequest(request));
    const auto sent = dev().lastRequest(kPath);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->method, "POST");
    EXPECT_TRUE(sent->query.isEmpty());
    EXPECT_EQ(sent->newDataPlain, QStringLiteral("{\"z\":1,\"a\":\"中文\"}"));
}

TEST_F(HttpPipeline, FormDataSendsFilesAndFieldsAsMultipart)
{
    dev().queueReply(kPath, dev().plainReply(10000, nullptr, QString()));
    auto request = HttpApiRequest::postFormData(kPath);
    HttpFormFile file;
    // The length is passed explicitly: one byte 0x89 plus the nine characters of "PNG-bytes". That
    // first byte is not valid UTF-8 on its own, so treating the file as text would damage it and
    // fail the content check.
    file.content = QByteArray("\x89PNG-bytes", 10);
    file.fileName = QStringLiteral("a.png");
    request.file(QStringLiteral("file"), file).params(Json{{"user_uid", "u1"}, {"token", "token"}});
    run(http_request::_startRequest(request));
    const auto sent = dev().lastRequest(kPath);
    ASSERT_TRUE(sent);
    // Only the prefix is compared, because the boundary after it is chosen by the sender.
    EXPECT_TRUE(sent->header("content-type").startsWith("multipart/form-data; boundary="));
    // One file and two fields make three parts. This is an ASSERT because the lines below index
    // into the list, and they also expect the file to come first.
    ASSERT_EQ(sent->parts.size(), 3);
    EXPECT_EQ(sent->parts[0].name, QStringLiteral("file"));
    EXPECT_EQ(sent->parts[0].fileName, QStringLiteral("a.png"));
    EXPECT_EQ(sent->parts[0].content, file.content);
    EXPECT_EQ(sent->field(QStringLiteral("user_uid")), QStringLiteral("u1"));
    EXPECT_EQ(sent->field(QStringLiteral("token")), QStringLiteral("token"));
}

// Identical requests are not merged. Both replies are held until both requests have arrived, so
// the two really overlap; with immediate replies the first could be over before the second began.
TEST_F(HttpPipeline, TwoIdenticalRequestsAtOnceBothRun)
{
    DevService::Reply reply = dev().plainReply(10000, nullptr, QString());
    reply.hold = true;
    dev().queueReply(kPath, reply);
    dev().queueReply(kPath, reply);
    const auto request = postRequest(false);
    auto first = std::make_shared<foundations_test::TaskOutcome<BaseResponse>>();
    auto second = std::make_shared<foundations_test::TaskOutcome<BaseResponse>>();
    auto r1 = foundations_test::captureTask(http_request::_startRequest(request), first);
    auto r2 = foundations_test::captureTask(http_request::_startRequest(request), second);
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 2; }, 5000));
    dev().releaseHeld();
    ASSERT_TRUE(test_wait::until([&] { return first->done && second->done; }, 5000));
    EXPECT_EQ(first->value->status, 10000);
    EXPECT_EQ(second->value->status, 10000);
    EXPECT_EQ(dev().requestsFor(kPath).size(), 2);
    EXPECT_TRUE(http_request::_requestingList().isEmpty());
}

// The tag is JSON text, so it is parsed back and checked by key. The request time differs on each
// call, which rules out comparing the whole string.
TEST_F(HttpPipeline, RequestTagNamesMethodUrlParamsAndTime)
{
    auto get = HttpApiRequest::get(QStringLiteral("p"));
    get.params(Json{{"k", "v"}});
    const auto tag = json_util::parse(http_request::_generateRequestTag(get));
    ASSERT_TRUE(tag);
    EXPECT_EQ(json_util::dump(Json((*tag)["params"])), QStringLiteral("{\"k\":\"v\"}"));
    EXPECT_EQ((*tag)["method"], "GET");
    // The tag gives seconds with a fraction, so the clock's milliseconds are divided by 1000.0:
    // 1500 ms reads as 1.5. The tolerance of 5 seconds allows for a slow run but still catches a
    // value given in milliseconds.
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    EXPECT_NEAR((*tag)["requestTime"].get<double>(), now, 5.0);
    auto form = HttpApiRequest::postFormData(QStringLiteral("p"));
    form.params(Json{{"k", "v"}});
    const auto formTag = json_util::parse(http_request::_generateRequestTag(form));
    EXPECT_EQ((*formTag)["method"], "POST_WITH_FORM_DATA");
    // For form data the tag has null in place of the parameters, although the request does carry
    // some.
    EXPECT_TRUE((*formTag)["params"].is_null());
    // The first key must be "method", so the tag keeps the order in which it was built. The
    // expected text has quotes because the key is dumped as a JSON string.
    EXPECT_EQ(json_util::dump(Json(json_util::parse(http_request::_generateRequestTag(form))->begin().key())),
              QStringLiteral("\"method\""));
}

// The request appears by its type name alone, so its URL and parameters do not end up in the
// exception's text.
TEST_F(HttpPipeline, ExceptionTextNamesClassCodeMessageAndCause)
{
    const ApiNetworkException e(500, QStringLiteral("请检查网络~"), HttpApiRequest::get(QStringLiteral("x")),
                                QStringLiteral("boom"));
    EXPECT_EQ(
        e.toString(),
        QStringLiteral(
            "ApiNetworkException[code: 500 message: 请检查网络~, request: HttpApiRequest, data: boom]"));
    EXPECT_EQ(toString(HttpRequestMethod::postWithFormData),
              QStringLiteral("HttpRequestMethod.postWithFormData"));
}

// --- app-wide reactions ----------------------------------------------------------------------

class HttpAppReaction : public HttpTestBase {
protected:
    // Adds a root navigator with one plain page. The stack thus starts at depth 1, and a page
    // opened by a reply shows as depth 2.
    void SetUp() override
    {
        HttpTestBase::SetUp();
        m_navigator = std::make_unique<Navigator>();
        m_navigator->setRoot(true);
        m_navigator->pushPage(new QWidget(), Navigator::Transition::none);
    }
    // Takes things down in reverse order of SetUp(): the navigator and its pages go before the
    // base fixture does.
    void TearDown() override
    {
        m_navigator.reset();
        HttpTestBase::TearDown();
    }
    // Valid between SetUp() and TearDown(); outside of that the pointer is null.
    Navigator &nav() { return *m_navigator; }

private:
    std::unique_ptr<Navigator> m_navigator;
};

// Runs through the seven statuses 40003 to 40009 and records signals to check the order: sessions
// first, friends before the user, and the login page last, so that it opens over data already
// cleared.
TEST_F(HttpAppReaction, ForcedLogOutStatusesClearEverythingInOrderAndShowLogin)
{
    for (std::int64_t status = 40003; status <= 40009; ++status) {
        SCOPED_TRACE(status);
        signIn(QStringLiteral("u1"));
        // The login is also written to storage and read back, because the empty result expected
        // after the log-out would mean nothing if nothing had been stored.
        run(SpUtil::saveUserLoginInfo(UserInfoVm::instance().currentUser().toJsonText()));
        ASSERT_TRUE(run(SpUtil::getUserLoginInfo()).has_value());

        QStringList order;
        // The four handlers capture `order` by reference, a local of this round. They are
        // disconnected right after the request, otherwise the next round's signals would write to
        // a list that no longer exists.
        auto c1 = QObject::connect(&SessionVm::instance(), &SessionVm::changed, [&] { order << "sessions"; });
        auto c2 = QObject::connect(&FriendVm::instance(), &FriendVm::changed, [&] { order << "friends"; });
        auto c3 = QObject::connect(&UserInfoVm::instance(), &UserInfoVm::changed, [&] { order << "user"; });
        auto c4 = QObject::connect(&nav(), &Navigator::stackChanged, [&] { order << "page"; });

        dev().queueReply(kPath,
                         dev().envelopeReply(status, std::nullopt, QStringLiteral("账号已在别处登录")));
        const BaseResponse response = run(http_request::_startRequest(postRequest(true)));
        QObject::disconnect(c1);
        QObject::disconnect(c2);
        QObject::disconnect(c3);
        QObject::disconnect(c4);

        EXPECT_EQ(response.status, status);
        // A forced log-out is still an ordinary reply: the caller sees the service's status and
        // msg with the error flag off.
        EXPECT_FALSE(response.error);
        EXPECT_EQ(toastText(), QStringLiteral("账号已在别处登录"));
        EXPECT_TRUE(UserInfoVm::instance().currentUser().uid().isEmpty());
        EXPECT_FALSE(run(SpUtil::getUserLoginInfo()).has_value());
        ASSERT_FALSE(order.isEmpty());
        EXPECT_EQ(order.first(), "sessions");
        EXPECT_LT(order.indexOf("friends"), order.indexOf("user"));
        // Only the first round opens a page. Nothing pops the login page between rounds, so from
        // 40004 on the stack stays unchanged.
        if (status == 40003)
            EXPECT_EQ(order.last(), "page");
        else
            EXPECT_FALSE(order.contains("page")); // the login page is already on top
        EXPECT_TRUE(qobject_cast<Login *>(nav().topPage()));
    }
    // Seven log-outs in a row leave one login page on top of the page that was there.
    EXPECT_EQ(nav().depth(), 2);
}

// The toast flag governs the message alone: the session ends and the login page opens regardless,
// and the text still reaches the caller through getMsg().
TEST_F(HttpAppReaction, ForcedLogOutWithoutToastFlagOnlyLogsOut)
{
    signIn(QStringLiteral("u2"));
    dev().queueReply(kPath, dev().envelopeReply(40005, std::nullopt, QStringLiteral("登录已过期")));
    const BaseResponse response = run(http_request::_startRequest(postRequest(false)));
    EXPECT_EQ(response.getMsg(), QStringLiteral("登录已过期"));
    EXPECT_EQ(toastText(), QString());
    EXPECT_TRUE(UserInfoVm::instance().currentUser().uid().isEmpty());
    EXPECT_TRUE(qobject_cast<Login *>(nav().topPage()));
}

// The body says 40005, but the HTTP status is 500. The outcome takes the HTTP code and the body's
// status is not acted on, so a failing server does not sign the user out.
TEST_F(HttpAppReaction, ForcedLogOutRunsOnlyForRepliesNotForFailures)
{
    signIn(QStringLiteral("u3"));
    dev().queueReply(kPath, DevService::jsonReply(Json{{"status", 40005}}, 500));
    const BaseResponse response = run(http_request::_startRequest(postRequest(false)));
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(UserInfoVm::instance().currentUser().uid(), QStringLiteral("u3"));
    EXPECT_FALSE(qobject_cast<Login *>(nav().topPage()));
}

TEST_F(HttpAppReaction, ForcedLogOutDisconnectsTheImConnection)
{
    signIn(QStringLiteral("u4"));
    ImLoginInfo info;
    info.loginUserId = QStringLiteral("desktop_u4");
    info.loginToken = QStringLiteral("tok-u4");
    // The test keeps its own handle, so it can still ask the manager whether it was disposed after
    // current() has been cleared.
    auto manager = WebSocketManager::create(info, nullptr);
    ASSERT_TRUE(manager);
    dev().queueReply(kPath, dev().plainReply(40004, nullptr, QString()));
    run(http_request::_startRequest(postRequest(false)));
    EXPECT_TRUE(manager->isDisposed());
    EXPECT_EQ(WebSocketManager::current(), nullptr);
}

// Only the API host's replies end the session or open the real-name page.
TEST_F(HttpAppReaction, AnotherHostsStatusesNeitherLogOutNorOpenPages)
{
    signIn(QStringLiteral("u5"));
    DevService other;
    ASSERT_NE(other.start(), 0);
    const QString url = other.baseUrl() + QStringLiteral("/elsewhere/x");
    // Covers both ends and the middle of the log-out range plus the real-name status. The caller
    // still receives each status as it came; just the app-wide reaction is left out.
    for (std::int64_t status : {40003, 40005, 40009, 21001}) {
        SCOPED_TRACE(status);
        other.queueReply(QStringLiteral("elsewhere/x"), DevService::plainReply(status, nullptr, QString()));
        auto request = HttpApiRequest::get(url);
        const BaseResponse response = run(http_request::_startRequest(request));
        EXPECT_EQ(response.status, status);
        EXPECT_EQ(UserInfoVm::instance().currentUser().uid(), QStringLiteral("u5"));
        EXPECT_EQ(nav().depth(), 1);
    }
    // The API host's own absolute URL still counts.
    dev().queueReply(kPath, dev().plainReply(40005, nullptr, QString()));
    // What counts is the host the URL points to, not whether the request was given as a relative
    // path. The slash is added because kPath has none.
    auto own = HttpApiRequest::get(dev().baseUrl() + QLatin1Char('/') + kPath);
    run(http_request::_startRequest(own));
    EXPECT_TRUE(UserInfoVm::instance().currentUser().uid().isEmpty());
    EXPECT_TRUE(qobject_cast<Login *>(nav().topPage()));
}

TEST_F(HttpAppReaction, RealNameStatusOpensTheVerificationPageWhateverTheToastFlag)
{
    for (bool toast : {false, true}) {
        SCOPED_TRACE(toast);
        dev().queueReply(kPath, dev().plainReply(21001, nullptr, QString()));
        const BaseResponse response = run(http_request::_startRequest(postRequest(toast)));
        EXPECT_EQ(response.status, 21001);
        EXPECT_TRUE(qobject_cast<NameAuthView *>(nav().topPage()));
        // Removes the page again, so the second round has to open one of its own and cannot pass
        // on the page left by the first.
        nav().pop();
    }
}

// A header value that could end its line is refused before anything is sent: the request fails
// locally, the cause names the header and never quotes the value.
TEST_F(HttpPipeline, HeaderValuesWithControlCharactersAreRefusedBeforeSending)
{
    struct Row {
        const char *header;
        std::optional<QString> uid;
        std::optional<QString> satoken;
    };
    // Each row has one bad value, in the header named first: CR with LF, a lone LF, a lone CR, the
    // control character 0x01 and DEL (0x7f). The other value is well-formed, so the cause must
    // name the right header. The token text also appears in the uid rows, to show that it is not
    // quoted there either.
    const std::vector<Row> rows = {
        {"uid", QStringLiteral("u1\r\nX-Forged: 1"), QStringLiteral("s3cr3t")},
        {"uid", QStringLiteral("u1\nX-Forged: 1"), QStringLiteral("s3cr3t")},
        {"satoken", QStringLiteral("u1"), QStringLiteral("s3cr3t\rX-Forged: 1")},
        {"satoken", QStringLiteral("u1"), QStringLiteral("s3cr3t\x01")},
        {"satoken", QStringLiteral("u1"), QStringLiteral("s3cr3t\x7f")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.header);
        // Sets the values that later requests send as their uid and satoken headers, so it has to
        // come before the request is started.
        AppInitConfig::instance().updateBaseMap(row.uid, row.satoken);
        QString cause;
        auto listener = std::make_shared<QvRequestListener>(
            nullptr, nullptr,
            [&](const QString &, std::exception_ptr error, const QString &) {
                // The cause is filled in from an HttpApiException alone. Another exception type
                // leaves it empty, and the check for the header name then fails instead of passing
                // unnoticed.
                try {
                    std::rethrow_exception(error);
                } catch (const HttpApiException &e) {
                    cause = e.data();
                } catch (...) {
                }
            },
            QStringLiteral("test"));
        auto request = postRequest(false);
        request.listener = listener;
        const BaseResponse response = run(http_request::_startRequest(request));
        EXPECT_EQ(response.status, -101);
        EXPECT_TRUE(response.error);
        EXPECT_TRUE(cause.contains(QString::fromLatin1(row.header))) << cause.toStdString();
        EXPECT_FALSE(cause.contains(QStringLiteral("Forged")));
        EXPECT_FALSE(cause.contains(QStringLiteral("s3cr3t")));
    }
    EXPECT_TRUE(dev().requests().isEmpty());

    // A clean value still goes out.
    AppInitConfig::instance().updateBaseMap(QStringLiteral("u1"), QStringLiteral("tok\tA"));
    // The token contains a tab, which is a control character but is permitted inside a header
    // value. The check must therefore not refuse everything below 0x20.
    dev().queueReply(kPath, dev().plainReply(10000, nullptr, QString()));
    EXPECT_EQ(run(http_request::_startRequest(postRequest(false))).status, 10000);
    const auto sent = dev().lastRequest(kPath);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->header("uid"), "u1");
    EXPECT_TRUE(sent->header("x-forged").isEmpty());
}

// The same on the wire: a loopback server that reads the raw request sees no forged header line.
TEST_F(HttpPipeline, NoForgedHeaderLineReachesTheServer)
{
    // A raw server counts what arrives on the socket, without relying on how dev() parses headers.
    ScriptedTcpServer server;
    ASSERT_NE(server.start(), 0);
    server.script(
        ScriptedTcpServer::Action::sendRaw,
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 17\r\n\r\n{\"status\":10000}");
    qputenv("TELVI_API_BASE_URL", server.baseUrl().toUtf8());
    AppInitConfig::instance().initDio();
    AppInitConfig::instance().updateBaseMap(QStringLiteral("u1\r\nX-Forged: 1"), QStringLiteral("tok"));
    const BaseResponse response = run(http_request::_startRequest(postRequest(false)));
    EXPECT_EQ(response.status, -101);
    // The count is what settles it: -101 is also the outcome for a reply that arrived but could
    // not be read, so the status alone would not prove that nothing was sent.
    EXPECT_EQ(server.requestCount(), 0);
}

} // namespace http_pipeline_test
