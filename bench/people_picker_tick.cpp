// One tick in a people picker of 10,000 entries, as the user makes it: the shared model toggles the entry
// (SearchUserVm::setSelectStatus walks every entry and notifies), the shown picker changes that row in place
// and paints that row again. Baseline: flipping one flag in a std::vector<bool> of 10,000 and scanning it for
// the ticked ones. Prints both times and their ratio.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/views/chat/select_people.h"
#include "app/views/contact/vm/search_user_vm.h"
#include "app/views/contact/widget/friends_cell.h"
#include "app/views/message/session_cache.h"
#include "app/views/message/session_vm.h"
#include "bench/support/time_per_run_reporter.h"

namespace {

constexpr int kEntries = 10000;

SessionEntity pickerConversation(int i)
{
    SessionEntity s;
    s.chatType = i % 4 == 0 ? 2 : 0;
    s.id = QStringLiteral("c%1").arg(i);
    s.nickName = QStringLiteral("会话 %1").arg(i);
    s.message = QStringLiteral("最后一条消息 %1").arg(i);
    s.msgType = 0;
    s.msgTime2 = 1700000000000LL - i;
    s.recordId = i;
    s.topping = QStringLiteral("0");
    s.refreshTimeText();
    return s;
}

void fillConversations()
{
    SessionVm &vm = SessionVm::instance();
    vm.setUidProviderForTest([] { return QStringLiteral("bench"); });
    vm.clearAll();
    {
        auto restore = vm.restoreForUser(QStringLiteral("bench"));
        Q_UNUSED(restore);
    }
    for (int i = kEntries - 1; i >= 0; --i)
        vm.updateOrAddSession(pickerConversation(i));
    QCoro::waitFor(vm.cache().write(QStringLiteral("bench"), {}));
}

std::map<std::string, double> g_nsPerTick;

void vectorFlagAndScan(benchmark::State &state)
{
    std::vector<bool> ticks(kEntries, false);
    std::size_t at = kEntries / 2;
    for (auto _ : state) {
        ticks[at] = !ticks[at];
        int ticked = 0;
        for (bool t : ticks)
            ticked += t ? 1 : 0;
        benchmark::DoNotOptimize(ticked);
        at = (at + 97) % kEntries;
    }
}

// Shows the picker and brings the middle rows into view; answers false when it lists too few rows.
bool showPicker(SelectPeople &picker)
{
    picker.resize(420, 720);
    picker.show();
    QApplication::processEvents();
    FriendsCellList *list = picker.list();
    if (list->cellModel()->rowCount() != kEntries)
        return false;
    list->scrollTo(list->cellModel()->index(kEntries / 2), QAbstractItemView::PositionAtTop);
    list->doItemsLayout();
    return true;
}

// The same tick without the repaint: the model's walk and the row's update alone.
void pickerTickWithoutPaint(benchmark::State &state)
{
    fillConversations();
    SelectPeople picker;
    if (!showPicker(picker)) {
        state.SkipWithError("the picker does not show every conversation");
        return;
    }
    const QList<SearchUserRecord> &entries = SearchUserVm::instance().userList();
    int row = kEntries / 2;
    for (auto _ : state) {
        SearchUserVm::instance().setSelectStatus(entries.at(row)->fakeUid, true);
        if (picker.list()->cellModel()->cellAt(row).isSelected != entries.at(row)->check) {
            state.SkipWithError("the row does not show the tick");
            break;
        }
        row = kEntries / 2 + (row - kEntries / 2 + 1) % 8;
    }
}

void pickerTick(benchmark::State &state)
{
    fillConversations();
    SelectPeople picker;
    // Ticks land on rows that show, as a tap would.
    if (!showPicker(picker)) {
        state.SkipWithError("the picker does not show every conversation");
        return;
    }
    FriendsCellList *list = picker.list();
    const QList<SearchUserRecord> &entries = SearchUserVm::instance().userList();
    QImage canvas(list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int row = kEntries / 2;
    for (auto _ : state) {
        SearchUserVm::instance().setSelectStatus(entries.at(row)->fakeUid, true);
        // What the row's dataChanged asks for: that row's rectangle painted again, now (into an image of
        // the viewport's size, so the offscreen platform's window flush stays out of the figure).
        list->viewport()->render(&canvas, QPoint(), QRegion(list->visualRect(list->cellModel()->index(row))));
        if (list->cellModel()->cellAt(row).isSelected != entries.at(row)->check) {
            state.SkipWithError("the row does not show the tick");
            break;
        }
        row = kEntries / 2 + (row - kEntries / 2 + 1) % 8;
    }
    state.counters["rows"] = double(list->cellModel()->rowCount());
}

BENCHMARK(vectorFlagAndScan)->Unit(benchmark::kMicrosecond);
BENCHMARK(pickerTickWithoutPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(pickerTick)->Unit(benchmark::kMicrosecond);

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
    TimePerRunReporter reporter(g_nsPerTick, 1e9);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto plain = g_nsPerTick.find("vectorFlagAndScan");
    const auto tick = g_nsPerTick.find("pickerTick");
    if (plain == g_nsPerTick.end() || tick == g_nsPerTick.end()) {
        std::printf("a benchmark did not run\n");
        return 1;
    }
    if (const auto model = g_nsPerTick.find("pickerTickWithoutPaint"); model != g_nsPerTick.end())
        std::printf(
            "  of which the model's walk and the row's update: %.2f us (ratio %.1f to the baseline)\n",
            model->second / 1e3, model->second / plain->second);
    std::printf(
        "one tick among %d entries: picker (model, row, repaint) %.2f us, std::vector flag + scan %.2f us, "
        "ratio %.1f\n",
        kEntries, tick->second / 1e3, plain->second / 1e3, tick->second / plain->second);
    return 0;
}
