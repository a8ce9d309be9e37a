// The circle square's list (offscreen, 400 x 800): 2,000 circles in the square's rows, scrolled from the top
// to the end a viewport per step with a paint each, then one follow flip of a visible row repainted; against
// a plain QListView over a QStringListModel of the same names scrolled the same way. Prints the times and
// the ratio of one run; a scroll step over 16 ms is a fault (exit 1).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QStringListModel>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "app/components/list/paged_record_model.h"
#include "app/dynamics/entity/topic_entity.h"
#include "app/views/uzone/widget/circle_square_row_delegate.h"
#include "bench/support/paired_runs.h"
#include "bench/support/scroll_steps.h"

namespace {

using bench_scroll::scrollToEnd;
using bench_scroll::waitExposed;

// Times the same walk down two lists, so that the cost of the square's rows can be told from that
// of the list view itself. squareList and plainList build a fresh model and view in every
// iteration, take their view settings from benchList and run the same sequence: show, wait,
// scroll, change one row, repaint. Each hands scrollToEnd its own global for the worst step. main
// sets the environment before QApplication reads it, runs the pair and then prints those globals.
constexpr int kCircles = 2000;
constexpr double kFrameMs = 16.0;
constexpr int kWidth = 400;
constexpr int kHeight = 800;

double g_squareWorstMs = 0;
double g_listWorstMs = 0;

// Everything follows from i, so each run sees the same data. For i = 8 the name is the long one,
// subscribes is 56 and isSubscribe is true; i = 9 gets a short name and no follow state.
TopicEntity squareCircle(int i)
{
    TopicEntity circle;
    circle.id = i + 1;
    circle.name =
        i % 4 == 0 ? QStringLiteral("第%1个圈子的一个很长的名字").arg(i) : QStringLiteral("圈子%1").arg(i);
    circle.subscribes = i * 7 % 5000;
    circle.postCount = i % 300;
    if (i % 3 != 0)
        circle.isSubscribe = i % 2 == 0;
    else
        circle.isSubscribe = std::nullopt;
    return circle;
}

QListView *benchList()
{
    auto *view = new QListView;
    view->resize(kWidth, kHeight);
    view->setUniformItemSizes(true);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    return view;
}

void squareList(benchmark::State &state)
{
    std::vector<TopicEntity> circles;
    for (int i = 0; i < kCircles; ++i)
        circles.push_back(squareCircle(i));
    for (auto _ : state) {
        PagedRecordModel<TopicEntity> model;
        model.setRecords(circles);
        // Declared after the model, so the view is destroyed first and never outlives the model it
        // points to.
        std::unique_ptr<QListView> view(benchList());
        // setItemDelegate takes no ownership; the view as parent deletes the delegate.
        view->setItemDelegate(new CircleSquareRowDelegate(false, view.get()));
        view->setModel(&model);
        view->show();
        waitExposed(view.get());
        scrollToEnd(*view, &g_squareWorstMs);
        const int row = view->indexAt(QPoint(10, 10)).row();
        // An unset state counts as followed here, so it turns to false, as true does; false turns
        // to true.
        model.modifyAt(row, [](TopicEntity &c) { c.isSubscribe = !c.isSubscribe.value_or(true); });
        view->viewport()->repaint();
    }
}

void plainList(benchmark::State &state)
{
    QStringList names;
    for (int i = 0; i < kCircles; ++i)
        names << squareCircle(i).name.value_or(QString());
    for (auto _ : state) {
        QStringListModel model(names);
        std::unique_ptr<QListView> view(benchList());
        view->setModel(&model);
        view->show();
        waitExposed(view.get());
        scrollToEnd(*view, &g_listWorstMs);
        const QModelIndex index = view->indexAt(QPoint(10, 10));
        // The list of names is implicitly shared, so this edit detaches the model's copy and the
        // next iteration starts from the unchanged names.
        model.setData(index, index.data().toString() + QStringLiteral("!"));
        view->viewport()->repaint();
    }
}

BENCHMARK(squareList)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(plainList)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::optional<PairedRuns> runs = runPaired(argc, argv, "plainList", "squareList");
    if (!runs)
        return 1;
    std::printf(
        "%d circles scrolled to the end a viewport per step, one follow flip repainted: square rows %.1f ms "
        "(worst step %.1f ms); plain QListView %.1f ms (worst step %.1f ms); ratio %.2f\n",
        kCircles, runs->measuredNs / 1e6, g_squareWorstMs, runs->baselineNs / 1e6, g_listWorstMs,
        runs->ratio());
    // Only the square's worst step sets the exit code; a step of exactly 16 ms passes.
    if (g_squareWorstMs > kFrameMs) {
        std::printf("a scroll step of the square took over %.0f ms\n", kFrameMs);
        return 1;
    }
    return 0;
}
