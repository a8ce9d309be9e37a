// Paging a conversation of 100,000 messages from the newest page down to the oldest end through the
// message store (getMessageList, then loadHistoryPage(2) until the end is reached), with a page loader
// that reads an SQLite history table, against running the same SELECTs for the same pages and reading
// their rows. Prints both times and their ratio: what the store's own work (reply records, dedupe,
// merging into the list, the paging window) adds on top of fetching the rows.
//
// --history-db=PATH reads an existing history database instead of building one (a table "messages" with
// the columns created below); --conversation=ID picks the conversation in it.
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

namespace {

constexpr int kMessages = 100000;
constexpr int kPageSize = 20;

QString g_dbPath;
QString g_conversation = QStringLiteral("p1");
std::map<std::string, double> g_msPerRun;

// A history table shaped like the service's: integers for date, id, msgType and chatType, texts for the
// rest; one row per message of a one-to-one conversation (destUid the peer, or the user for the peer's
// own messages; conversationId the peer the history is filed under).
void buildDatabase(const QString &path)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("build"));
    db.setDatabaseName(path);
    if (!db.open())
        throw std::runtime_error(db.lastError().text().toStdString());
    {
        QSqlQuery q(db);
        q.exec(QStringLiteral("CREATE TABLE messages (id INTEGER PRIMARY KEY, conversationId TEXT, "
                              "fingerPrintOfProtocal TEXT, chatType INTEGER, date INTEGER, destUid TEXT, "
                              "senderId TEXT, senderDisplayName TEXT, msgType INTEGER, text TEXT, time TEXT, "
                              "readState TEXT, bubble TEXT, fingerPrintOfParent TEXT, gId TEXT)"));
        q.exec(QStringLiteral("CREATE INDEX messages_page ON messages (conversationId, date, id)"));
        q.exec(QStringLiteral("CREATE UNIQUE INDEX messages_fp ON messages (fingerPrintOfProtocal)"));
        db.transaction();
        q.prepare(
            QStringLiteral("INSERT INTO messages (id, conversationId, fingerPrintOfProtocal, chatType, date, "
                           "destUid, senderId, senderDisplayName, msgType, text, time, readState, bubble) "
                           "VALUES (?, ?, ?, 0, ?, ?, ?, ?, 0, ?, ?, '1', '-1')"));
        const qint64 start = 1'700'000'000'000;
        for (int i = 1; i <= kMessages; ++i) {
            const bool mine = i % 2 == 0;
            q.addBindValue(i);
            q.addBindValue(g_conversation);
            q.addBindValue(QStringLiteral("fp-%1").arg(i, 6, 10, QLatin1Char('0')));
            // Several messages share a second, so the id decides their order.
            q.addBindValue(start + qint64(i / 3) * 1000);
            q.addBindValue(mine ? g_conversation : QStringLiteral("me"));
            q.addBindValue(mine ? QStringLiteral("me") : g_conversation);
            q.addBindValue(mine ? QStringLiteral("Me") : QStringLiteral("Peer"));
            q.addBindValue(QStringLiteral("message number %1 with a little text").arg(i));
            q.addBindValue(QStringLiteral("2023-11-14 22:%1").arg(i % 60, 2, 10, QLatin1Char('0')));
            if (!q.exec())
                throw std::runtime_error(q.lastError().text().toStdString());
        }
        db.commit();
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("build"));
}

// The service's getPage over the history table: 20 records around (1), older than (2) or newer than (3)
// the anchor, newest first; an empty anchor with 2 is the newest page.
class HistoryPages {
public:
    explicit HistoryPages(const QString &path, const QString &connection) : m_connection(connection)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        if (!db.open())
            throw std::runtime_error(db.lastError().text().toStdString());
        m_anchor = std::make_unique<QSqlQuery>(db);
        m_anchor->prepare(QStringLiteral("SELECT date, id FROM messages WHERE fingerPrintOfProtocal = ?"));
        m_newest = std::make_unique<QSqlQuery>(db);
        m_newest->prepare(selectWhere(QStringLiteral("1"), QStringLiteral("DESC")));
        m_older = std::make_unique<QSqlQuery>(db);
        m_older->prepare(
            selectWhere(QStringLiteral("(date < :d OR (date = :d AND id < :i))"), QStringLiteral("DESC")));
        m_newer = std::make_unique<QSqlQuery>(db);
        m_newer->prepare(
            selectWhere(QStringLiteral("(date > :d OR (date = :d AND id > :i))"), QStringLiteral("ASC")));
    }
    ~HistoryPages()
    {
        m_anchor.reset();
        m_newest.reset();
        m_older.reset();
        m_newer.reset();
        QSqlDatabase::removeDatabase(m_connection);
    }

    // Runs the page's SELECT; `row` sees each result row, newest first for 1 and 2.
    template <class Row>
    void select(const QString &conversation, const QString &fingerprint, int queryStatus, Row row)
    {
        QSqlQuery *q = m_newest.get();
        if (!fingerprint.isEmpty()) {
            m_anchor->addBindValue(fingerprint);
            m_anchor->exec();
            if (!m_anchor->next())
                return;
            const qint64 date = m_anchor->value(0).toLongLong();
            const qint64 id = m_anchor->value(1).toLongLong();
            q = queryStatus == 3 ? m_newer.get() : m_older.get();
            q->bindValue(QStringLiteral(":d"), date);
            q->bindValue(QStringLiteral(":i"), id);
        }
        q->bindValue(QStringLiteral(":c"), conversation);
        if (!q->exec())
            throw std::runtime_error(q->lastError().text().toStdString());
        while (q->next())
            row(*q);
        q->finish();
    }

    // The page as the service answers it: {"records": [...]} with the record keys.
    BaseResponse page(const QString &conversation, const QString &fingerprint, int queryStatus)
    {
        Json records = Json::array();
        select(conversation, fingerprint, queryStatus, [&records](const QSqlQuery &q) {
            Json r = Json::object();
            r["id"] = q.value(0).toLongLong();
            r["fingerPrintOfProtocal"] = q.value(1).toString();
            r["chatType"] = q.value(2).toLongLong();
            r["date"] = q.value(3).toLongLong();
            r["destUid"] = q.value(4).toString();
            r["senderId"] = q.value(5).toString();
            r["senderDisplayName"] = q.value(6).toString();
            r["msgType"] = q.value(7).toLongLong();
            r["text"] = q.value(8).toString();
            r["time"] = q.value(9).toString();
            records.push_back(std::move(r));
        });
        BaseResponse response(10000, QStringLiteral("ok"));
        response.data = Json{{"records", std::move(records)}};
        return response;
    }

private:
    static QString selectWhere(const QString &condition, const QString &order)
    {
        return QStringLiteral(
                   "SELECT id, fingerPrintOfProtocal, chatType, date, destUid, senderId, "
                   "senderDisplayName, msgType, text, time FROM messages WHERE conversationId = :c AND %1 "
                   "ORDER BY date %2, id %2 LIMIT %3")
            .arg(condition, order)
            .arg(kPageSize);
    }

    QString m_connection;
    std::unique_ptr<QSqlQuery> m_anchor, m_newest, m_older, m_newer;
};

std::unique_ptr<HistoryPages> g_pages;
qint64 g_expected = kMessages;

HistoryPages &pages()
{
    return *g_pages;
}

QCoro::Task<BaseResponse> loadFromDatabase(QString targetId, int chatType, QString fingerprint,
                                           int queryStatus)
{
    Q_UNUSED(chatType);
    co_return pages().page(targetId, fingerprint, queryStatus);
}

void storePaging(benchmark::State &state)
{
    ChatVM &vm = ChatVM::instance();
    vm.setHistoryLoader(&loadFromDatabase);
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
    for (auto _ : state) {
        QString anchor;
        qint64 rows = 0;
        for (;;) {
            int inPage = 0;
            QString oldest;
            pages().select(g_conversation, anchor, 2, [&](const QSqlQuery &q) {
                for (int column = 0; column < 10; ++column)
                    benchmark::DoNotOptimize(q.value(column));
                oldest = q.value(1).toString();
                ++inPage;
            });
            rows += inPage;
            if (inPage == 0)
                break;
            anchor = oldest;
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
    }
    if (g_dbPath.isEmpty()) {
        g_dbPath = folder.filePath(QStringLiteral("history.db"));
        buildDatabase(g_dbPath);
    }
    g_pages = std::make_unique<HistoryPages>(g_dbPath, QStringLiteral("pages"));
    {
        QSqlQuery count(QSqlDatabase::database(QStringLiteral("pages")));
        count.prepare(QStringLiteral("SELECT COUNT(*) FROM messages WHERE conversationId = ?"));
        count.addBindValue(g_conversation);
        if (count.exec() && count.next())
            g_expected = count.value(0).toLongLong();
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto plain = g_msPerRun.find("plainSelect");
    const auto store = g_msPerRun.find("storePaging");
    if (plain != g_msPerRun.end() && store != g_msPerRun.end()) {
        std::printf("%d messages in pages of %d: plain SELECT %.1f ms, message store %.1f ms, ratio %.2f\n",
                    int(g_expected), kPageSize, plain->second, store->second, store->second / plain->second);
    }
    g_pages.reset();
    return 0;
}
