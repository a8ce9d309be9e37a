// One new message moving the bottom conversation of 10,000 (a few pinned) to just below the pinned rows, as
// the messages tab sees it: through SessionVm, the list model, the chip filter and a shown list view that
// repaints. Baselines: a std::vector erase and insert of the same record at the same index, and the same
// upsert with only the list model attached (the model's share), so the filter's and the view's share shows.
// Prints each figure with the baseline and the ratio.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/views/message/session_cache.h"
#include "app/views/message/session_filter_model.h"
#include "app/views/message/session_list_model.h"
#include "app/views/message/session_list_view.h"
#include "app/views/message/session_vm.h"
#include "bench/support/time_per_run_reporter.h"

namespace {

constexpr int kConversations = 10000;
constexpr int kPinned = 5;

SessionEntity makeConversation(int i)
{
    SessionEntity s;
    s.chatType = i % 4 == 0 ? 2 : 0;
    s.id = QStringLiteral("c%1").arg(i);
    s.nickName = QStringLiteral("会话 %1").arg(i);
    s.message = QStringLiteral("最后一条消息 %1").arg(i);
    s.msgType = 0;
    s.msgTime2 = 1700000000000LL - i;
    s.recordId = i;
    s.topping = i < kPinned ? QStringLiteral("1") : QStringLiteral("0");
    s.nodisturb = i % 7 == 0 ? 1 : 0;
    s.unreadEntries = i % 3;
    s.refreshTimeText();
    return s;
}

void fillVm(SessionVm &vm)
{
    vm.setUidProviderForTest([] { return QStringLiteral("bench"); });
    vm.clearAll();
    {
        auto restore = vm.restoreForUser(QStringLiteral("bench"));
        Q_UNUSED(restore);
    }
    for (int i = kConversations - 1; i >= 0; --i)
        vm.updateOrAddSession(makeConversation(i));
    // The cache's write of the filled list happens here, not inside the first measured step.
    QCoro::waitFor(vm.cache().write(QStringLiteral("bench"), {}));
}

std::map<std::string, double> g_nsPerRun;

void vectorMove(benchmark::State &state)
{
    std::vector<SessionEntity> list;
    list.reserve(kConversations);
    for (int i = 0; i < kConversations; ++i)
        list.push_back(makeConversation(i));
    for (auto _ : state) {
        SessionEntity row = std::move(list.back());
        list.erase(list.end() - 1);
        row.message = QStringLiteral("hi");
        list.insert(list.begin() + kPinned, std::move(row));
        benchmark::DoNotOptimize(list.data());
    }
}

void upsertWithModel(benchmark::State &state)
{
    SessionVm &vm = SessionVm::instance();
    fillVm(vm);
    SessionListModel model(vm);
    SessionVm::SessionUpdate message;
    message.messageContent = QStringLiteral("hi");
    for (auto _ : state) {
        vm.updateSessions(vm.sessionList().last().idText(), 0, message);
    }
    state.counters["rows"] = double(model.rowCount());
}

void upsertThroughShownView(benchmark::State &state)
{
    SessionVm &vm = SessionVm::instance();
    fillVm(vm);
    SessionFilterModel filter(vm);
    SessionListView view;
    view.setSessionModel(&filter);
    view.resize(340, 640);
    view.show();
    QApplication::processEvents();
    view.doItemsLayout();
    SessionVm::SessionUpdate message;
    message.messageContent = QStringLiteral("hi");
    for (auto _ : state) {
        const QString id = vm.sessionList().last().idText();
        vm.updateSessions(id, 0, message);
        // What the view's deferred relayout runs, then a synchronous repaint of what shows. The event loop
        // is not run, so the cache's coalesced write stays out of this figure as out of the model's.
        view.doItemsLayout();
        view.viewport()->repaint();
        if (filter.index(kPinned, 0).data(SessionListModel::IdRole).toString() != id) {
            state.SkipWithError("the row did not land below the pinned rows in the filtered view");
            break;
        }
    }
    state.counters["rows"] = double(filter.rowCount());
}

BENCHMARK(vectorMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(upsertWithModel)->Unit(benchmark::kMicrosecond);
BENCHMARK(upsertThroughShownView)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // The conversation cache queues its rows in a throw-away home, never in the user's own data.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/share")).toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TimePerRunReporter reporter(g_nsPerRun, 1e9);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto plain = g_nsPerRun.find("vectorMove");
    const auto model = g_nsPerRun.find("upsertWithModel");
    const auto shown = g_nsPerRun.find("upsertThroughShownView");
    if (plain == g_nsPerRun.end() || model == g_nsPerRun.end() || shown == g_nsPerRun.end()) {
        std::printf("a benchmark did not run\n");
        return 1;
    }
    std::printf("one upsert to the top of %d conversations:\n", kConversations);
    std::printf("  SessionVm + list model           %9.2f us  baseline std::vector erase+insert %.2f us  "
                "ratio %.1f\n",
                model->second / 1e3, plain->second / 1e3, model->second / plain->second);
    std::printf("  + chip filter + shown view paint %9.2f us  baseline std::vector erase+insert %.2f us  "
                "ratio %.1f\n",
                shown->second / 1e3, plain->second / 1e3, shown->second / plain->second);
    std::printf(
        "  the filter's and view's share    %9.2f us  baseline SessionVm + list model %.2f us  ratio %.2f\n",
        (shown->second - model->second) / 1e3, model->second / 1e3, shown->second / model->second);
    return 0;
}
