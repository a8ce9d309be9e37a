// One tick in a people picker of 10,000 entries, as the user makes it: the shared model toggles the entry
// (SearchUserVm::setSelectStatus touches that entry and the ticked ones), the shown picker changes that row
// in place and paints that row again. Baseline: a plain QListView over a list model of 10,000 rows in which
// one row's check state changes and that row is painted again. Prints both times and their ratios.
#include <benchmark/benchmark.h>

#include <QAbstractListModel>
#include <QApplication>
#include <QImage>
#include <QListView>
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

// The plain Qt list the tick is measured against: rows with a name and a check state.
class PlainCheckModel : public QAbstractListModel {
public:
    PlainCheckModel() : m_checked(kEntries, false) {}
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : kEntries; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DisplayRole)
            return QStringLiteral("会话 %1").arg(index.row());
        if (role == Qt::CheckStateRole)
            return m_checked[std::size_t(index.row())] ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return QAbstractListModel::flags(index) | Qt::ItemIsUserCheckable;
    }
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::CheckStateRole)
            return false;
        m_checked[std::size_t(index.row())] = value.value<Qt::CheckState>() == Qt::Checked;
        emit dataChanged(index, index, {Qt::CheckStateRole});
        return true;
    }
    bool checked(int row) const { return m_checked[std::size_t(row)]; }

private:
    std::vector<bool> m_checked;
};

// Shows the plain list at its middle rows, as the picker is shown.
void showPlainList(QListView &view, PlainCheckModel &model)
{
    view.setModel(&model);
    view.setUniformItemSizes(true);
    view.resize(420, 720);
    view.show();
    QApplication::processEvents();
    view.scrollTo(model.index(kEntries / 2), QAbstractItemView::PositionAtTop);
    view.doItemsLayout();
}

void plainListTickWithoutPaint(benchmark::State &state)
{
    PlainCheckModel model;
    QListView view;
    showPlainList(view, model);
    int row = kEntries / 2;
    for (auto _ : state) {
        const bool was = model.checked(row);
        model.setData(model.index(row), was ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        if (model.checked(row) == was) {
            state.SkipWithError("the row's check state did not change");
            break;
        }
        row = kEntries / 2 + (row - kEntries / 2 + 1) % 8;
    }
}

void plainListTick(benchmark::State &state)
{
    PlainCheckModel model;
    QListView view;
    showPlainList(view, model);
    QImage canvas(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int row = kEntries / 2;
    for (auto _ : state) {
        const bool was = model.checked(row);
        model.setData(model.index(row), was ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        view.viewport()->render(&canvas, QPoint(), QRegion(view.visualRect(model.index(row))));
        if (model.checked(row) == was) {
            state.SkipWithError("the row's check state did not change");
            break;
        }
        row = kEntries / 2 + (row - kEntries / 2 + 1) % 8;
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

BENCHMARK(plainListTickWithoutPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(plainListTick)->Unit(benchmark::kMicrosecond);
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
    const auto plain = g_nsPerTick.find("plainListTick");
    const auto tick = g_nsPerTick.find("pickerTick");
    if (plain == g_nsPerTick.end() || tick == g_nsPerTick.end()) {
        std::printf("a benchmark did not run\n");
        return 1;
    }
    const auto model = g_nsPerTick.find("pickerTickWithoutPaint");
    const auto plainModel = g_nsPerTick.find("plainListTickWithoutPaint");
    if (model != g_nsPerTick.end() && plainModel != g_nsPerTick.end())
        std::printf("  without the repaint: picker %.2f us, plain QListView model %.2f us, ratio %.1f\n",
                    model->second / 1e3, plainModel->second / 1e3, model->second / plainModel->second);
    std::printf(
        "one tick among %d entries: picker (model, row, repaint) %.2f us, plain QListView (check state, "
        "repaint) %.2f us, ratio %.1f\n",
        kEntries, tick->second / 1e3, plain->second / 1e3, tick->second / plain->second);
    return 0;
}
