// The all-chat history search over 100,000 messages (100 conversations of 1,000) through the search
// view-model: the request, the service's answer (MessageEndpoints::search, its instr() scan, one hit per
// conversation), the reply crossing as JSON text, and the page of 40 rows read into the view-model's list
// model. Against it, the plain SELECT of the newest 40 hits from the same table (the same scan, no grouping,
// no reply, no model). Prints both, the service's share, and the ratio search / plain SELECT.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/utils/json_util.h"
#include "app/views/chat/vm/search_chat_history_vm.h"
#include "bench/support/time_per_run_reporter.h"
#include "devservice/dev_service.h"
#include "devservice/message_endpoints.h"
#include "devservice/seed_endpoints.h"

namespace {

constexpr int kPeers = 100;
constexpr int kPerPeer = 1000;
constexpr int kRows = SearchChatHistoryVM::kPageSize;

const QString kUser = QStringLiteral("me");
const QString kText = QStringLiteral("99");

std::unique_ptr<DevService> g_service;
std::map<std::string, double> g_msPerRun;
double g_serviceSeconds = 0;

MessageEndpoints &history()
{
    return MessageEndpoints::of(*g_service);
}

void seed()
{
    for (int p = 0; p < kPeers; ++p) {
        SeedEndpoints::History h;
        h.chatType = 0;
        h.from = QStringLiteral("peer%1").arg(p);
        h.to = kUser;
        h.count = kPerPeer;
        h.startDate = 1'700'000'000'000 + qint64(p) * 7;
        h.stepMs = 1000;
        h.fpPrefix = QStringLiteral("p%1-").arg(p);
        if (!SeedEndpoints::of(*g_service).seedHistory(h))
            throw std::runtime_error("seeding failed");
    }
}

// The service answering in process, its reply written and read back as the pipeline would.
QCoro::Task<BaseResponse> askService(int pageNum, QString content, QString fromId, int msgType)
{
    const auto start = std::chrono::steady_clock::now();
    const Json hits = history().search(kUser, content, fromId, msgType, pageNum);
    g_serviceSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const QByteArray wire = json_util::dumpUtf8(Json{{"status", 10000}, {"data", hits}, {"msg", ""}});
    const std::optional<Json> parsed = json_util::parse(wire);
    BaseResponse response(10000, QString());
    if (parsed)
        response.data = (*parsed)["data"];
    co_return response;
}

void searchThroughVm(benchmark::State &state)
{
    g_serviceSeconds = 0;
    for (auto _ : state) {
        SearchChatHistoryVM vm(nullptr, &askService);
        vm.onSearch(kText);
        // The searcher answers at once, so the page is in the model when onSearch returns; events are
        // processed in case a step was queued.
        while (vm.results()->isLoading())
            QCoreApplication::processEvents();
        if (vm.results()->size() != kRows) {
            state.SkipWithError("the page did not arrive whole");
            break;
        }
        benchmark::DoNotOptimize(vm.results()->at(kRows - 1));
    }
    if (state.iterations() > 0)
        g_msPerRun["service"] = g_serviceSeconds * 1e3 / double(state.iterations());
}

void plainSelect(benchmark::State &state)
{
    QSqlQuery q(QSqlDatabase::database(history().connectionName()));
    q.setForwardOnly(true);
    q.prepare(
        QStringLiteral("SELECT id, fp, chatType, senderId, targetId, senderDisplayName, msgType, text, date "
                       "FROM messages WHERE msgType = 0 AND instr(text, :q) > 0 ORDER BY date DESC, id DESC "
                       "LIMIT %1")
            .arg(kRows));
    for (auto _ : state) {
        q.bindValue(QStringLiteral(":q"), kText);
        if (!q.exec())
            throw std::runtime_error(q.lastError().text().toStdString());
        int rows = 0;
        while (q.next()) {
            for (int column = 0; column < 9; ++column)
                benchmark::DoNotOptimize(q.value(column));
            ++rows;
        }
        q.finish();
        if (rows != kRows) {
            state.SkipWithError("rows were lost");
            break;
        }
    }
}

BENCHMARK(plainSelect)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(searchThroughVm)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    g_service = std::make_unique<DevService>();
    seed();

    benchmark::Initialize(&argc, argv);
    TimePerRunReporter reporter(g_msPerRun, 1e3);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto plain = g_msPerRun.find("plainSelect");
    const auto search = g_msPerRun.find("searchThroughVm");
    const auto service = g_msPerRun.find("service");
    if (plain != g_msPerRun.end() && search != g_msPerRun.end() && service != g_msPerRun.end()) {
        std::printf(
            "%d messages in %d conversations, \"%s\": all-chat search through the view-model %.2f ms "
            "(service %.2f ms, %.0f %%), plain SELECT of %d hits %.2f ms; search / plain SELECT: %.2f\n",
            history().messageCount(), kPeers, qPrintable(kText), search->second, service->second,
            100 * service->second / search->second, kRows, plain->second, search->second / plain->second);
    }
    g_service.reset();
    return 0;
}
