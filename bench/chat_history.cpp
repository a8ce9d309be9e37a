// Paging a conversation of 100,000 messages from the newest page down to the oldest end through the
// message store (getMessageList, then loadHistoryPage(2) until the end is reached), with a page loader
// that asks the stand-in service's SQLite history (MessageEndpoints::page, what its getPage endpoint
// answers), against plain SELECTs of the same rows in the same pages of 20, reading every column. Prints
// both times and their ratio: what the service's page query and the store's own work (reading records,
// dedupe, merging into the list, the paging window) add on top of fetching the rows.
//
// --history-db=PATH uses a history file the devservice wrote (filled with the 100,000 messages first when it
// holds none of the conversation); --conversation=ID is the peer and --user=ID the reading user.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/utils/json_util.h"
#include "app/views/chat/chat_vm.h"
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

QCoro::Task<BaseResponse> loadFromHistory(QString targetId, int chatType, QString fingerprint,
                                          int queryStatus)
{
    BaseResponse response(10000, QStringLiteral("ok"));
    response.data = history().page(g_user, targetId, chatType, fingerprint, queryStatus);
    co_return response;
}

void storePaging(benchmark::State &state)
{
    ChatVM &vm = ChatVM::instance();
    vm.setHistoryLoader(&loadFromHistory);
    for (auto _ : state) {
        vm.clearMessageList(g_conversation, false);
        vm.setTargetId(g_conversation, 0);
        // The loader answers at once, so every task below has finished when it returns.
        auto first = vm.getMessageList(QString(), 2);
        Q_UNUSED(first);
        int pagesLoaded = 1;
        while (!vm.historyWindow(g_conversation)->reachedOldest) {
            auto next = vm.loadHistoryPage(2);
            Q_UNUSED(next);
            ++pagesLoaded;
        }
        if (qint64(vm.messageList(g_conversation)->size()) != g_expected) {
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
BENCHMARK(storePaging)->Unit(benchmark::kMillisecond)->Iterations(3);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0)
                g_msPerRun[run.run_name.function_name] =
                    run.real_accumulated_time * 1e3 / double(run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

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

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto plain = g_msPerRun.find("plainSelect");
    const auto store = g_msPerRun.find("storePaging");
    if (plain != g_msPerRun.end() && store != g_msPerRun.end()) {
        std::printf(
            "%d messages in pages of %d: plain SELECT %.1f ms, message store over the service's pages "
            "%.1f ms, ratio %.2f\n",
            int(g_expected), kPageSize, plain->second, store->second, store->second / plain->second);
    }
    g_plain.reset();
    g_service.reset();
    return 0;
}
