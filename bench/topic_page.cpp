// The topic page's grid (offscreen, 400 x 800): 100 pages of 10 posts appended one by one, each followed by
// a layout pass and a paint, then a scroll from the top to the end a viewport per step with a paint each;
// against a plain QListView over a QStringListModel fed the same pages and scrolled the same way. Prints the
// times and ratios of one run; a scroll step over 16 ms is a fault (exit 1).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QStringListModel>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>
#include <vector>

#include "app/dynamics/entity/post_cell.h"
#include "app/dynamics/grid/post_grid_model.h"
#include "app/dynamics/widgets/post_grid_view.h"
#include "bench/support/paired_runs.h"
#include "bench/support/scroll_steps.h"

namespace {

using bench_scroll::scrollToEnd;
using bench_scroll::waitExposed;

constexpr int kPages = 100;
constexpr int kPage = 10;
constexpr double kFrameMs = 16.0;
constexpr int kWidth = 400;
constexpr int kHeight = 800;

double g_gridWorstMs = 0;
double g_listWorstMs = 0;

PostCell topicCell(int i)
{
    PostCell cell;
    cell.id = i + 1;
    cell.userId = QString::number(1000 + i % 40);
    cell.title = i % 3 == 0 ? QStringLiteral("话题第 %1 篇：一个长一点的标题，看它如何截成两行").arg(i)
                            : QStringLiteral("话题第 %1 篇").arg(i);
    cell.userNickName = QStringLiteral("作者%1").arg(i % 40);
    cell.likeTotal = i % 11;
    cell.record.id = cell.id;
    cell.record.size = QStringLiteral("{\"width\":1080,\"height\":%1}").arg(720 + (i % 7) * 180);
    return cell;
}

void topicGrid(benchmark::State &state)
{
    for (auto _ : state) {
        PostGridView view(PostCellDelegate::Variant::dynamicsItem);
        PostGridModel model;
        view.resize(kWidth, kHeight);
        view.setModel(&model);
        view.show();
        waitExposed(&view);
        for (int p = 0; p < kPages; ++p) {
            std::vector<PostCell> page;
            for (int i = 0; i < kPage; ++i)
                page.push_back(topicCell(p * kPage + i));
            model.append(std::move(page));
            view.executeDelayedItemsLayout();
            view.viewport()->repaint();
        }
        scrollToEnd(view, &g_gridWorstMs);
    }
}

void plainList(benchmark::State &state)
{
    for (auto _ : state) {
        QStringListModel model;
        QListView view;
        view.resize(kWidth, kHeight);
        view.setUniformItemSizes(true);
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.setModel(&model);
        view.show();
        waitExposed(&view);
        for (int p = 0; p < kPages; ++p) {
            const int at = model.rowCount();
            model.insertRows(at, kPage);
            for (int i = 0; i < kPage; ++i)
                model.setData(model.index(at + i), topicCell(p * kPage + i).title);
            view.doItemsLayout();
            view.viewport()->repaint();
        }
        scrollToEnd(view, &g_listWorstMs);
    }
}

BENCHMARK(topicGrid)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(plainList)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::optional<PairedRuns> runs = runPaired(argc, argv, "plainList", "topicGrid");
    if (!runs)
        return 1;
    std::printf(
        "%d pages of %d posts appended, laid out and painted, then scrolled to the end: topic grid %.1f ms "
        "(worst step %.1f ms); plain QListView %.1f ms (worst step %.1f ms); ratio %.2f\n",
        kPages, kPage, runs->measuredNs / 1e6, g_gridWorstMs, runs->baselineNs / 1e6, g_listWorstMs,
        runs->ratio());
    if (g_gridWorstMs > kFrameMs) {
        std::printf("a scroll step of the grid took over %.0f ms\n", kFrameMs);
        return 1;
    }
    return 0;
}
