// Paging a conversation of 100,000 messages from the newest page down to the oldest end through the
// message store (getMessageList, then loadHistoryPage(2) until the end is reached), against plain SELECTs
// of the same rows in the same pages of 20, reading every column.
//
// The time of a page has three owners, measured apart so that the ratio speaks of the client:
//   service    the stand-in service answering each page (MessageEndpoints::page, what its getPage endpoint
//              answers: its SQLite query and the reply it builds), timed inside a run in which the store asks
//              it page by page (storeOverService, the old form of this measure). A loop of the service alone
//              runs on another heap and takes about half as long again, so it is not used;
//   transport  the reply crossing the wire as text: written by the service and parsed by the client's
//              request pipeline (the JSON dump and parse of every page; sockets and HTTP framing left out);
//   client     the message store's own work on replies already in hand (reading records, dedupe, merging
//              into the list, the paging window), with the pages the service gave replayed to it
//              (storePaging); storeOverService less its service time is printed beside it as a check.
// Prints each share and the ratio client / plain SELECT.
//
// --history-db=PATH uses a history file the devservice wrote (filled with the 100,000 messages first when it
// holds none of the conversation); --conversation=ID is the peer and --user=ID the reading user.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/utils/json_util.h"
#include "app/views/chat/chat_vm.h"
#include "bench/support/time_per_run_reporter.h"
#include "devservice/dev_service.h"
#include "devservice/message_endpoints.h"

namespace {

constexpr int kMessages = 100000;
constexpr int kPageSize = MessageEndpoints::kPageSize;

QString g_dbPath;
QString g_conversation = QStringLiteral("p1");
QString g_user = QStringLiteral("me");
std::map<std::string, double> g_msPerRun;
std::unique_ptr<DevService> g_service;

MessageEndpoints &history()
{
    return MessageEndpoints::of(*g_service);
}

// The conversation's messages as the service keeps them, alternating senders, several in one second (the
// id then decides the order).
void fillHistory()
{
    const qint64 start = 1'700'000'000'000;
    QList<MessageEndpoints::Message> batch;
    batch.reserve(10000);
    for (int i = 1; i <= kMessages; ++i) {
        const bool mine = i % 2 == 0;
        MessageEndpoints::Message m;
        m.fp = QStringLiteral("fp-%1").arg(i, 6, 10, QLatin1Char('0'));
        m.senderId = mine ? g_user : g_conversation;
        m.targetId = mine ? g_conversation : g_user;
        m.senderDisplayName = mine ? QStringLiteral("Me") : QStringLiteral("Peer");
        m.text = QStringLiteral("message number %1 with a little text").arg(i);
        m.date = start + qint64(i / 3) * 1000;
        m.readState = 1;
        batch.append(m);
        if (batch.size() == 10000) {
            history().storeMessages(batch);
            batch.clear();
        }
    }
    history().storeMessages(batch);
}

// Plain keyset SELECTs over the same table: the next 20 rows older than the last one read.
class PlainPages {
public:
    explicit PlainPages(const QString &connection)
    {
        QSqlDatabase db = QSqlDatabase::database(connection);
        const QString columns =
            QStringLiteral("id, fp, chatType, senderId, targetId, senderDisplayName, msgType, "
                           "text, date, bubble, parentFp, readState");
        m_newest = std::make_unique<QSqlQuery>(db);
        m_newest->prepare(QStringLiteral("SELECT %1 FROM messages WHERE conversation = :c AND revoked = 0 "
                                         "ORDER BY date DESC, id DESC LIMIT %2")
                              .arg(columns)
                              .arg(kPageSize));
        m_older = std::make_unique<QSqlQuery>(db);
        m_older->prepare(QStringLiteral("SELECT %1 FROM messages WHERE conversation = :c AND revoked = 0 AND "
                                        "(date < :d OR (date = :d AND id < :i)) ORDER BY date DESC, id DESC "
                                        "LIMIT %2")
                             .arg(columns)
                             .arg(kPageSize));
    }

    // One page; answers its row count and leaves the oldest row's date and id in `date` and `id`.
    int page(const QString &key, bool first, qint64 &date, qint64 &id)
    {
        QSqlQuery *q = first ? m_newest.get() : m_older.get();
        q->bindValue(QStringLiteral(":c"), key);
        if (!first) {
            q->bindValue(QStringLiteral(":d"), date);
            q->bindValue(QStringLiteral(":i"), id);
        }
        if (!q->exec())
            throw std::runtime_error(q->lastError().text().toStdString());
        int rows = 0;
        while (q->next()) {
            for (int column = 0; column < 12; ++column)
                benchmark::DoNotOptimize(q->value(column));
            id = q->value(0).toLongLong();
            date = q->value(8).toLongLong();
            ++rows;
        }
        q->finish();
        return rows;
    }

private:
    std::unique_ptr<QSqlQuery> m_newest, m_older;
};

std::unique_ptr<PlainPages> g_plain;
qint64 g_expected = kMessages;

// One page request of the store, as its loader is asked.
struct PageRequest {
    QString targetId;
    int chatType = 0;
    QString fingerprint;
    int queryStatus = 0;

    QString key() const
    {
        return QStringLiteral("%1|%2|%3|%4").arg(targetId).arg(chatType).arg(fingerprint).arg(queryStatus);
    }
};

// The requests of one paging run in their order, with the replies the service gave.
std::vector<PageRequest> g_requests;
QHash<QString, Json> g_replies;
// The replies the replaying loader hands out in the next run, each taken once.
QHash<QString, Json> g_replay;

QCoro::Task<BaseResponse> recordFromHistory(QString targetId, int chatType, QString fingerprint,
                                            int queryStatus)
{
    const PageRequest request{targetId, chatType, fingerprint, queryStatus};
    BaseResponse response(10000, QStringLiteral("ok"));
    response.data = history().page(g_user, targetId, chatType, fingerprint, queryStatus);
    g_requests.push_back(request);
    g_replies.insert(request.key(), response.data);
    co_return response;
}

QCoro::Task<BaseResponse> replayPage(QString targetId, int chatType, QString fingerprint, int queryStatus)
{
    BaseResponse response(10000, QStringLiteral("ok"));
    const auto found = g_replay.find(PageRequest{targetId, chatType, fingerprint, queryStatus}.key());
    if (found == g_replay.end())
        throw std::runtime_error("the store asked for a page the service was not asked for");
    response.data = std::move(*found);
    g_replay.erase(found);
    co_return response;
}

// Pages through the whole conversation once; answers the number of pages, -1 when messages were lost.
int pageThrough()
{
    ChatVM &vm = ChatVM::instance();
    vm.clearMessageList(g_conversation, 0, false);
    vm.setTargetId(g_conversation, 0);
    // The loaders answer at once, so every task below has finished when it returns.
    auto first = vm.getMessageList(QString(), 2);
    Q_UNUSED(first);
    int pagesLoaded = 1;
    while (!vm.historyWindow(g_conversation, 0)->reachedOldest) {
        auto next = vm.loadHistoryPage(2);
        Q_UNUSED(next);
        ++pagesLoaded;
    }
    return qint64(vm.messageList(g_conversation, 0)->size()) == g_expected ? pagesLoaded : -1;
}

// Once, before the measures: which pages the store asks for, and what the service answers.
bool recordRequests()
{
    ChatVM::instance().setHistoryLoader(&recordFromHistory);
    const bool whole = pageThrough() > 0;
    ChatVM::instance().clearMessageList(g_conversation, 0, false);
    return whole && !g_requests.empty();
}

void transportPages(benchmark::State &state)
{
    for (auto _ : state) {
        for (const PageRequest &r : g_requests) {
            std::optional<Json> parsed = json_util::parse(json_util::dump(g_replies.value(r.key())));
            benchmark::DoNotOptimize(parsed);
        }
    }
    state.counters["pages"] = double(g_requests.size());
}

// Time spent in the service's answers while the store pages through (storeOverService).
double g_serviceSeconds = 0;

QCoro::Task<BaseResponse> askService(QString targetId, int chatType, QString fingerprint, int queryStatus)
{
    BaseResponse response(10000, QStringLiteral("ok"));
    const auto start = std::chrono::steady_clock::now();
    response.data = history().page(g_user, targetId, chatType, fingerprint, queryStatus);
    g_serviceSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    co_return response;
}

// The store asking the service for each page as it goes (service and client together, no transport).
void storeOverService(benchmark::State &state)
{
    ChatVM::instance().setHistoryLoader(&askService);
    g_serviceSeconds = 0;
    for (auto _ : state) {
        if (pageThrough() < 0) {
            state.SkipWithError("messages were lost");
            break;
        }
    }
    if (state.iterations() > 0)
        g_msPerRun["serviceInRun"] = g_serviceSeconds * 1e3 / double(state.iterations());
}

void storePaging(benchmark::State &state)
{
    ChatVM &vm = ChatVM::instance();
    vm.setHistoryLoader(&replayPage);
    for (auto _ : state) {
        state.PauseTiming();
        g_replay = g_replies; // fresh copies, handed out as a parse would hand them
        g_replay.detach();
        state.ResumeTiming();
        const int pagesLoaded = pageThrough();
        if (pagesLoaded < 0) {
            state.SkipWithError("messages were lost");
            break;
        }
        state.counters["pages"] = pagesLoaded;
    }
    state.counters["messages"] = double(g_expected);
}

void plainSelect(benchmark::State &state)
{
    const QString key = MessageEndpoints::conversationKey(0, g_user, g_conversation);
    for (auto _ : state) {
        qint64 date = 0;
        qint64 id = 0;
        qint64 rows = 0;
        for (bool first = true;; first = false) {
            const int inPage = g_plain->page(key, first, date, id);
            rows += inPage;
            if (inPage == 0)
                break;
        }
        if (rows != g_expected) {
            state.SkipWithError("rows were lost");
            break;
        }
    }
    state.counters["messages"] = double(g_expected);
}

BENCHMARK(plainSelect)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(storeOverService)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(transportPages)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(storePaging)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--history-db=", 13) == 0)
            g_dbPath = QString::fromLocal8Bit(argv[i] + 13);
        else if (std::strncmp(argv[i], "--conversation=", 15) == 0)
            g_conversation = QString::fromLocal8Bit(argv[i] + 15);
        else if (std::strncmp(argv[i], "--user=", 7) == 0)
            g_user = QString::fromLocal8Bit(argv[i] + 7);
    }
    if (g_dbPath.isEmpty())
        g_dbPath = folder.filePath(QStringLiteral("history.db"));
    // The service is only used in process: nothing listens.
    g_service = std::make_unique<DevService>();
    if (!history().setHistoryPath(g_dbPath)) {
        std::fprintf(stderr, "cannot open the history at %s\n", qPrintable(g_dbPath));
        return 1;
    }
    auto countRows = [] {
        QSqlQuery count(QSqlDatabase::database(history().connectionName()));
        count.prepare(QStringLiteral("SELECT COUNT(*) FROM messages WHERE conversation = ? AND revoked = 0"));
        count.addBindValue(MessageEndpoints::conversationKey(0, g_user, g_conversation));
        return count.exec() && count.next() ? count.value(0).toLongLong() : 0;
    };
    if (countRows() == 0)
        fillHistory();
    g_expected = countRows();
    g_plain = std::make_unique<PlainPages>(history().connectionName());
    if (!recordRequests()) {
        std::fprintf(stderr, "paging through the service's history lost messages\n");
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    TimePerRunReporter reporter(g_msPerRun, 1e3);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto plain = g_msPerRun.find("plainSelect");
    const auto service = g_msPerRun.find("serviceInRun");
    const auto transport = g_msPerRun.find("transportPages");
    const auto store = g_msPerRun.find("storePaging");
    const auto together = g_msPerRun.find("storeOverService");
    if (plain != g_msPerRun.end() && service != g_msPerRun.end() && transport != g_msPerRun.end() &&
        store != g_msPerRun.end() && together != g_msPerRun.end()) {
        const double total = service->second + transport->second + store->second;
        std::printf("%d messages in %d pages of %d: service %.1f ms (%.0f %%), transport %.1f ms (%.0f %%), "
                    "client %.1f ms (%.0f %%); plain SELECT %.1f ms; client / plain SELECT: %.2f\n",
                    int(g_expected), int(g_requests.size()), kPageSize, service->second,
                    100 * service->second / total, transport->second, 100 * transport->second / total,
                    store->second, 100 * store->second / total, plain->second, store->second / plain->second);
        std::printf(
            "the store asking the service page by page: %.1f ms, of which the service %.1f ms and the "
            "client %.1f ms\n",
            together->second, service->second, together->second - service->second);
    }
    g_plain.reset();
    g_service.reset();
    return 0;
}
