// 1,000 drafts written through DraftNotesMapper::insert and 1,000 keywords through
// SearchHistoryMapper::insertOrReplace (every tenth one a repeat), against the same statements run with one
// plain prepared QSqlQuery on the same file. Prints the times and the ratios.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <map>
#include <string>

#include "app/dynamics/entity/draft_notes.h"
#include "app/dynamics/mapper/draft_notes_mapper.h"
#include "app/dynamics/mapper/search_history_mapper.h"
#include "app/dynamics/utils/db_manager.h"
#include "app/provider/user_info_vm.h"
#include "bench/support/time_per_run_reporter.h"

namespace {

// One iteration writes this many rows, so the printed times are for 1,000 rows, not for one.
constexpr int kRows = 1000;

std::map<std::string, double> g_msPerRun;

DraftNotes draft(int n)
{
    // The row depends on n alone, so both ways of writing store the same values. Both also build
    // it inside their timed loop, which puts that cost on each side of the ratio.
    DraftNotes d;
    d.title = QStringLiteral("草稿 %1").arg(n);
    d.content = QStringLiteral("今天去了公园，天气很好 #散步# @朋友 %1").arg(n);
    d.type = 1;
    d.filesPath = QStringLiteral("/home/u/Pictures/a%1.jpg,/home/u/Pictures/b%1.jpg").arg(n);
    d.coverPath = QString();
    d.authority = 1;
    d.address = QStringLiteral("北京市朝阳区");
    d.createTime = 1'700'000'000'000 + n;
    d.articleType = 1;
    d.categoryName = QStringLiteral("生活");
    d.categoryId = QStringLiteral("12");
    d.longitude = 116.4;
    d.latitude = 39.9;
    return d;
}

QString keyword(int n)
{
    // An n ending in 9 takes the keyword before it: 9 gives "关键词 8", 19 gives "关键词 18". The 1,000
    // calls thus carry 900 distinct keywords, and a repeat directly follows its first use.
    return QStringLiteral("关键词 %1").arg(n % 10 == 9 ? n - 1 : n);
}

QSqlDatabase openDatabase()
{
    // Blocks until the coroutine is done. The wait may run a local event loop, so main creates the
    // QCoreApplication before the first call.
    return QCoro::waitFor(DBManager::instance().database());
}

void clearTables()
{
    QSqlDatabase db = openDatabase();
    QSqlQuery q(db);
    q.exec(QStringLiteral("DELETE FROM draft_notes"));
    q.exec(QStringLiteral("DELETE FROM search_history"));
}

void mapperDrafts(benchmark::State &state)
{
    for (auto _ : state) {
        // The rows of the previous iteration are deleted with the clock stopped; otherwise later
        // iterations would be charged for 1,000 deletions that the first did not have.
        state.PauseTiming();
        clearTables();
        state.ResumeTiming();
        // Each insert is waited for before the next begins, so no two overlap, just as in the
        // plain loop.
        for (int n = 0; n < kRows; ++n)
            benchmark::DoNotOptimize(QCoro::waitFor(DraftNotesMapper::insert(draft(n))));
    }
}

// The statement prepared once and run kRows times with the values `bind` sets for row n.
template <class Bind> void plainRuns(benchmark::State &state, const QString &statement, Bind bind)
{
    for (auto _ : state) {
        state.PauseTiming();
        clearTables();
        QSqlDatabase db = openDatabase();
        state.ResumeTiming();
        // Preparing happens on the clock, once per iteration, so its cost is shared by the 1,000
        // rows. Fetching the connection above is not counted.
        QSqlQuery q(db);
        q.prepare(statement);
        for (int n = 0; n < kRows; ++n) {
            bind(q, n);
            if (!q.exec()) {
                // SkipWithError only marks the run as failed; the return is what leaves the loop.
                state.SkipWithError(q.lastError().text().toUtf8().constData());
                return;
            }
        }
    }
}

void plainDrafts(benchmark::State &state)
{
    plainRuns(state,
              QStringLiteral(
                  "INSERT INTO draft_notes (title, content, type, filesPath, coverPath, authority, address, "
                  "createTime, articleType, categoryName, categoryId, longitude, latitude, selectName, "
                  "selectUserId, selectGroupId, selectGroupName, selectGoodsId, selectGoodsName, "
                  "selectGoodsImg) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
              [](QSqlQuery &q, int n) {
                  // Values are bound by position and the column names are ignored, so toMap() must
                  // yield its entries in the order of the 20 columns in the statement. A column
                  // added or moved in one place has to follow in the other.
                  int at = 0;
                  for (const DraftNotes::Column &column : draft(n).toMap())
                      q.bindValue(at++, column.second);
              });
}

void mapperKeywords(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        clearTables();
        state.ResumeTiming();
        for (int n = 0; n < kRows; ++n)
            QCoro::waitFor(SearchHistoryMapper::insertOrReplace(keyword(n)));
    }
}

void plainKeywords(benchmark::State &state)
{
    plainRuns(state,
              QStringLiteral("INSERT OR REPLACE INTO search_history (content, updateTime) VALUES (?, ?)"),
              [](QSqlQuery &q, int n) {
                  q.bindValue(0, keyword(n));
                  // A repeat carries a later time than the row it replaces: n = 9 rewrites keyword
                  // 8 with a time 1 ms newer. The type is spelled out because on 64-bit Linux the
                  // sum is a long, which QVariant has no constructor for.
                  q.bindValue(1, QVariant::fromValue<qint64>(1'700'000'000'000 + n));
              });
}

BENCHMARK(plainDrafts)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(mapperDrafts)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(plainKeywords)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(mapperKeywords)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // Declared first so that it is destroyed last: the directory is removed when main returns,
    // after the application object is gone.
    QTemporaryDir home;
    // QStandardPaths takes the data location from this variable on Linux, so it has to be set
    // before a path is asked for.
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("telvi-bench"));
    UserInfoVm::instance().patchCurrentUser(
        [](AuthedInfo &record) { record.user_uid = QStringLiteral("1001"); });
    openDatabase();
    // The very first clearTables() already deletes from search_history, and plainKeywords writes
    // there before a mapper has, so the table is made up front.
    QCoro::waitFor(DBManager::instance().createSearchHistoryTable());

    benchmark::Initialize(&argc, argv);
    TimePerRunReporter reporter(g_msPerRun, 1e3);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Closed while the temporary directory still exists.
    DBManager::instance().close();
    auto time = [](const char *name) {
        const auto it = g_msPerRun.find(name);
        return it == g_msPerRun.end() ? -1.0 : it->second;
    };
    const double pd = time("plainDrafts"), md = time("mapperDrafts");
    const double pk = time("plainKeywords"), mk = time("mapperKeywords");
    // A missing benchmark reads as -1 and is caught here too, for example when a command-line
    // filter leaves out the keyword pair. The check also keeps the divisors pd and pk above zero.
    if (pd <= 0 || md <= 0 || pk <= 0 || mk <= 0) {
        std::printf("a benchmark did not run\n");
        return 1;
    }
    std::printf(
        "%d drafts: plain prepared query %.1f ms, DraftNotesMapper %.1f ms (ratio %.2f); %d keywords: "
        "plain %.1f ms, insertOrReplace %.1f ms (ratio %.2f)\n",
        kRows, pd, md, md / pd, kRows, pk, mk, mk / pk);
    return 0;
}
