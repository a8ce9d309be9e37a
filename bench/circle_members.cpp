// The sub-leader picker over 1,000 members, as the leader uses it: the service's page read and shown as
// candidates, a search, one tick with the row painted again, and a scroll to the end of the list painted.
// Baseline: a plain QListView over a QStringListModel of the same names, filtered for the same search,
// one row's text changed and painted again, and the same scroll. Offscreen, 400×800. Prints both times and
// their ratio.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>

#include <cstdio>

#include "app/views/circle/circle_leader_admin_set_little_view.h"
#include "app/views/circle/widget/circle_member_rows.h"
#include "bench/support/paired_runs.h"

namespace {

constexpr int kMembers = 1000;
const QString kSearch = QStringLiteral("成员 1");

// The page the service sends: 1,000 plain members, every tenth without a nickname.
Json membersPage()
{
    Json list = Json::array();
    for (int i = 0; i < kMembers; ++i) {
        Json member{{"userId", 100000 + i}, {"circlePlace", 0}, {"userAvatarFileName", ""}, {"isBan", 0}};
        if (i % 10 != 0)
            member["nickname"] = QStringLiteral("成员 %1").arg(i).toStdString();
        list.push_back(std::move(member));
    }
    return Json{{"total", kMembers}, {"list", std::move(list)}, {"pageNum", 1}, {"pageSize", kMembers}};
}

QStringList memberNames()
{
    QStringList names;
    for (int i = 0; i < kMembers; ++i)
        names << (i % 10 != 0 ? QStringLiteral("成员 %1").arg(i) : QString());
    return names;
}

void paintAll(QAbstractItemView *view, QImage &canvas)
{
    view->viewport()->render(&canvas);
}

void scrollToEnd(QAbstractItemView *view, QImage &canvas)
{
    view->scrollToBottom();
    paintAll(view, canvas);
}

void plainList(benchmark::State &state)
{
    const QStringList names = memberNames();
    QListView view;
    view.setUniformItemSizes(true);
    view.resize(400, 800);
    view.show();
    QApplication::processEvents();
    QImage canvas(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QStringListModel model(names);
        view.setModel(&model);
        paintAll(&view, canvas);
        QStringList shown;
        for (const QString &name : names) {
            if (name.isEmpty() || name.contains(kSearch))
                shown << name;
        }
        model.setStringList(shown);
        paintAll(&view, canvas);
        const QModelIndex first = model.index(0);
        model.setData(first, first.data().toString() + QStringLiteral(" ✓"));
        view.viewport()->render(&canvas, QPoint(), QRegion(view.visualRect(first)));
        scrollToEnd(&view, canvas);
        if (model.rowCount() < 2) {
            state.SkipWithError("the search kept too few rows");
            break;
        }
        view.setModel(nullptr);
    }
}

void subLeaderPicker(benchmark::State &state)
{
    const Json page = membersPage();
    int shown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The picker's own load goes nowhere here (no service); the page is handed over as it arrives.
        CircleLeaderAdminSelectPeopleView picker(5, CircleLeaderAdminSelectPeopleView::kAppoint);
        picker.resize(400, 800);
        picker.show();
        QApplication::processEvents();
        QImage canvas(picker.list()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        state.ResumeTiming();
        const std::optional<CircleAdminPeopleEntity> read = CircleAdminPeopleEntity::fromJson(page);
        if (!read) {
            state.SkipWithError("the page does not read");
            break;
        }
        picker.showCandidates(*read);
        paintAll(picker.list(), canvas);
        picker.search(kSearch);
        paintAll(picker.list(), canvas);
        picker.toggle(picker.model()->at(0));
        picker.list()->viewport()->render(&canvas, QPoint(),
                                          QRegion(picker.list()->visualRect(picker.model()->index(0))));
        scrollToEnd(picker.list(), canvas);
        shown = picker.model()->size();
        if (picker.chosen().size() != 1 || picker.candidates().size() != kMembers) {
            state.SkipWithError("the picker lost the candidates or the tick");
            break;
        }
    }
    state.counters["shown"] = double(shown);
}

BENCHMARK(plainList)->Unit(benchmark::kMillisecond);
BENCHMARK(subLeaderPicker)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto runs = runPaired(argc, argv, "plainList", "subLeaderPicker");
    if (!runs)
        return 1;
    std::printf("%d members, load + search + tick + scroll to the end: sub-leader picker %.2f ms, plain "
                "QListView over a QStringListModel %.2f ms, ratio %.1f\n",
                kMembers, runs->measuredNs / 1e6, runs->baselineNs / 1e6, runs->ratio());
    return 0;
}
