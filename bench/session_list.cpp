// One new message in a conversation near the bottom of a 10,000-conversation list (a few pinned): the
// upsert through SessionVm with the page's list model attached, against a plain std::vector erase and insert
// of the same record at the same index. Prints both times and their ratio: what the list's bookkeeping
// (lookup by id, insertion index, unread total, cache queueing, model signals) adds to the bare move.
// SessionVm keeps its rows by pointer, so the move itself is cheaper than the vector's; the second baseline,
// a std::vector of pointers, is the cheapest move there is, and its ratio shows the bookkeeping alone.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "app/views/message/session_list_model.h"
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
    s.nodisturb = 0;
    s.unreadEntries = i % 3;
    s.refreshTimeText();
    return s;
}

std::map<std::string, double> g_nsPerMove;

void vectorMove(benchmark::State &state)
{
    std::vector<SessionEntity> list;
    list.reserve(kConversations);
    for (int i = 0; i < kConversations; ++i)
        list.push_back(makeConversation(i));
    for (auto _ : state) {
        // The bottom row moves directly below the pinned ones.
        SessionEntity row = std::move(list.back());
        list.erase(list.end() - 1);
        row.message = QStringLiteral("hi");
        list.insert(list.begin() + kPinned, std::move(row));
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["rows"] = double(list.size());
}

void pointerMove(benchmark::State &state)
{
    std::vector<std::unique_ptr<SessionEntity>> list;
    list.reserve(kConversations);
    for (int i = 0; i < kConversations; ++i)
        list.push_back(std::make_unique<SessionEntity>(makeConversation(i)));
    for (auto _ : state) {
        std::unique_ptr<SessionEntity> row = std::move(list.back());
        list.pop_back();
        row->message = QStringLiteral("hi");
        list.insert(list.begin() + kPinned, std::move(row));
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["rows"] = double(list.size());
}

void sessionVmMove(benchmark::State &state)
{
    SessionVm &vm = SessionVm::instance();
    vm.setUidProviderForTest([] { return QStringLiteral("bench"); });
    vm.clearAll();
    {
        auto restore = vm.restoreForUser(QStringLiteral("bench"));
        Q_UNUSED(restore);
    }
    // Filled oldest first so that each record lands where the list order puts it.
    for (int i = kConversations - 1; i >= 0; --i)
        vm.updateOrAddSession(makeConversation(i));
    SessionListModel model(vm);
    SessionVm::SessionUpdate message;
    message.messageContent = QStringLiteral("hi");
    for (auto _ : state) {
        const QString id = vm.sessionList().last().idText();
        vm.updateSessions(id, 0, message);
        if (vm.sessionList().at(kPinned).id != id) {
            state.SkipWithError("the row did not land below the pinned rows");
            break;
        }
    }
    state.counters["rows"] = double(model.rowCount());
}

BENCHMARK(vectorMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(pointerMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(sessionVmMove)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // The conversation cache queues its rows in a throw-away home, never in the user's own data.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/share")).toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TimePerRunReporter reporter(g_nsPerMove, 1e9);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto plain = g_nsPerMove.find("vectorMove");
    const auto pointers = g_nsPerMove.find("pointerMove");
    const auto vm = g_nsPerMove.find("sessionVmMove");
    if (plain != g_nsPerMove.end() && pointers != g_nsPerMove.end() && vm != g_nsPerMove.end()) {
        std::printf("one upsert in %d conversations: std::vector erase+insert %.2f us, SessionVm with list "
                    "model %.2f us, ratio %.2f; against a std::vector of pointers (%.2f us) %.2f\n",
                    kConversations, plain->second / 1e3, vm->second / 1e3, vm->second / plain->second,
                    pointers->second / 1e3, vm->second / pointers->second);
        return 0;
    }
    std::printf("a benchmark did not run\n");
    return 1;
}
