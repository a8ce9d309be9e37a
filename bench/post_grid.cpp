// A grid of 10,000 posts in PostGridView (offscreen, 720 x 900, every cover decoded in memory): scrolled from
// the top to the end a viewport per step with a paint each, against a plain QListView over a
// QStringListModel of the same titles scrolled the same steps (rows as tall as the grid's height shared out,
// so both run the same number of steps); then a page of 10 appended to the grid against a std::vector
// insert of the same records. Prints the times and ratios. A step is judged by this thread's processor time
// (on the shared machine a wall-clock step mostly measures how long other processes held the processor, the
// plain list's too): a step over 16 ms of it is a fault (exit 1). The wall-clock worst and the steps over
// 16 ms of wall clock are printed beside it for both lists.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "app/dynamics/entity/post_cell.h"
#include "app/dynamics/grid/post_grid_model.h"
#include "app/dynamics/widgets/post_grid_view.h"
#include "app/views/contact/widget/row_avatar_cache.h"
#include "bench/support/scroll_steps.h"
#include "bench/support/thread_cost.h"
#include "bench/support/time_per_run_reporter.h"
#include "devservice/dev_service.h"
#include "devservice/oss_bucket.h"

namespace {

using bench_cost::PaintCounter;
using bench_cost::threadCpuMs;

using bench_scroll::waitExposed;

constexpr int kPosts = 10000;
constexpr int kPage = 10;
constexpr int kCovers = 24;
constexpr double kFrameMs = 16.0;

std::map<std::string, double> g_nsPerRun;
double g_gridWorstStepMs = 0;
double g_listWorstStepMs = 0;
double g_gridWorstCpuMs = 0;
double g_listWorstCpuMs = 0;
int g_gridSlowSteps = 0;
int g_listSlowSteps = 0;
int g_steps = 0;
QString g_base;

QString coverUrl(int i)
{
    return g_base + QStringLiteral("/covers/%1.png").arg(i % kCovers);
}

PostCell makeCell(int i)
{
    PostCell cell;
    cell.id = i + 1;
    cell.userId = QString::number(1000 + i % 50);
    cell.type = i % 5 == 0 ? 2 : 1;
    cell.cover = coverUrl(i);
    cell.title = i % 3 == 0
                     ? QStringLiteral("第 %1 篇：一个长一点的标题，看它如何截成两行并在末尾省略").arg(i)
                     : QStringLiteral("第 %1 篇笔记").arg(i);
    cell.userNickName = QStringLiteral("作者%1号").arg(i % 50);
    cell.likeTotal = i % 7;
    cell.isLike = i % 4 == 0;
    cell.record.id = cell.id;
    cell.record.size = QStringLiteral("{\"width\":1080,\"height\":%1}").arg(720 + (i % 9) * 150);
    return cell;
}

std::vector<PostCell> makeCells(int first, int count)
{
    std::vector<PostCell> cells;
    cells.reserve(size_t(count));
    for (int i = first; i < first + count; ++i)
        cells.push_back(makeCell(i));
    return cells;
}

struct Grid {
    PostGridView view{PostCellDelegate::Variant::dynamicsItem};
    PostGridModel model;

    Grid()
    {
        view.resize(720, 900);
        view.setModel(&model);
        model.setRecords(makeCells(0, kPosts));
        view.show();
        view.executeDelayedItemsLayout();
    }

    // Asks for every cover and runs the event loop until all are decoded (or a bound passes).
    bool loadCovers()
    {
        RowAvatarCache *covers = view.cellDelegate()->covers();
        QElapsedTimer bound;
        bound.start();
        while (bound.elapsed() < 20000) {
            bool all = true;
            for (int i = 0; i < kCovers; ++i) {
                const RowLayout l = view.cellDelegate()->layoutInView(&view, model.index(i));
                all = !covers->picture(l.text(QStringLiteral("cover"))).isNull() && all;
            }
            if (all)
                return true;
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        return false;
    }
};

Grid *g_grid = nullptr;

// Scrolls `view` from the top to its end a viewport per step (at most `maxSteps`), painting each; answers
// the steps taken, keeps the slowest by wall clock and by this thread's processor time, and counts the steps
// over a frame of wall clock.
int scrollThrough(QAbstractScrollArea &view, QWidget *viewport, int maxSteps, double *worstMs,
                  double *worstCpuMs, int *slowSteps)
{
    QScrollBar *bar = view.verticalScrollBar();
    bar->setValue(0);
    viewport->repaint();
    int steps = 0;
    QElapsedTimer step;
    while (bar->value() < bar->maximum() && steps < maxSteps) {
        step.start();
        const double cpu = threadCpuMs();
        bar->setValue(bar->value() + viewport->height());
        viewport->repaint();
        const double wallMs = step.nsecsElapsed() / 1e6;
        *worstMs = std::max(*worstMs, wallMs);
        *worstCpuMs = std::max(*worstCpuMs, threadCpuMs() - cpu);
        *slowSteps += wallMs > kFrameMs ? 1 : 0;
        ++steps;
    }
    return steps;
}

void gridScroll(benchmark::State &state)
{
    PaintCounter counter;
    g_grid->view.viewport()->installEventFilter(&counter);
    for (auto _ : state)
        g_steps = scrollThrough(g_grid->view, g_grid->view.viewport(), 1 << 30, &g_gridWorstStepMs,
                                &g_gridWorstCpuMs, &g_gridSlowSteps);
    g_grid->view.viewport()->removeEventFilter(&counter);
    state.counters["steps"] = g_steps;
    state.counters["paints"] = counter.paints;
    state.counters["worst_step_ms"] = g_gridWorstStepMs;
}

void listScroll(benchmark::State &state)
{
    QStringList titles;
    titles.reserve(kPosts);
    for (int i = 0; i < kPosts; ++i)
        titles << makeCell(i).title;
    QStringListModel model(titles);
    QListView view;
    view.resize(720, 900);
    view.setUniformItemSizes(true);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows sharing out the grid's height: the same number of steps to the end.
    view.setGridSize(QSize(700, std::max(1, g_grid->view.contentHeight() / kPosts)));
    view.setModel(&model);
    view.show();
    waitExposed(&view);
    view.doItemsLayout();
    int steps = 0;
    PaintCounter counter;
    view.viewport()->installEventFilter(&counter);
    for (auto _ : state)
        steps = scrollThrough(view, view.viewport(), g_steps, &g_listWorstStepMs, &g_listWorstCpuMs,
                              &g_listSlowSteps);
    state.counters["steps"] = steps;
    state.counters["paints"] = counter.paints;
    state.counters["worst_step_ms"] = g_listWorstStepMs;
}

void gridAppendPage(benchmark::State &state)
{
    int next = g_grid->model.size();
    for (auto _ : state) {
        g_grid->model.append(makeCells(next, kPage));
        g_grid->view.executeDelayedItemsLayout();
        next += kPage;
    }
    state.counters["posts"] = g_grid->model.size();
}

void vectorAppendPage(benchmark::State &state)
{
    std::vector<PostCell> cells = makeCells(0, kPosts);
    int next = kPosts;
    for (auto _ : state) {
        std::vector<PostCell> page = makeCells(next, kPage);
        cells.insert(cells.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
        benchmark::DoNotOptimize(cells.data());
        next += kPage;
    }
}

BENCHMARK(gridScroll)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(listScroll)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(gridAppendPage)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(vectorAppendPage)->Unit(benchmark::kMicrosecond)->Iterations(200);

QByteArray coverPng(int i)
{
    QImage image(360, 480, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 0, image.height());
    gradient.setColorAt(0, QColor::fromHsv((i * 37) % 360, 180, 230));
    gradient.setColorAt(1, QColor::fromHsv((i * 37 + 60) % 360, 120, 250));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    // The image cache keeps its files in a throw-away home.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/share")).toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    DevService dev;
    if (!home.isValid() || dev.start() == 0) {
        std::printf("no devservice\n");
        return 1;
    }
    g_base = dev.baseUrl();
    for (int i = 0; i < kCovers; ++i)
        OssBucket::of(dev).putObject(QStringLiteral("covers/%1.png").arg(i),
                                     {"image/png", coverPng(i), "", ""});
    Grid grid;
    g_grid = &grid;
    waitExposed(&grid.view);
    if (!grid.loadCovers()) {
        std::printf("the covers did not arrive\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    TimePerRunReporter reporter(g_nsPerRun, 1e9);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto at = [](const char *name) {
        const auto it = g_nsPerRun.find(name);
        return it == g_nsPerRun.end() ? -1.0 : it->second;
    };
    const double grid_ = at("gridScroll"), list = at("listScroll");
    const double append = at("gridAppendPage"), vec = at("vectorAppendPage");
    if (grid_ < 0 || list < 0 || append < 0 || vec < 0) {
        std::printf("a benchmark did not run\n");
        return 1;
    }
    std::printf("%d posts, 720 x 900, %d steps of a viewport:\n", kPosts, g_steps);
    std::printf("  PostGridView to the end  %9.1f ms (%.3f ms a step, worst %.2f ms, processor %.2f ms, %d "
                "steps over "
                "%.0f ms)  baseline QListView %.1f ms (worst %.2f ms, processor %.2f ms, %d steps over %.0f "
                "ms)  ratio "
                "%.1f\n",
                grid_ / 1e6, grid_ / 1e6 / std::max(1, g_steps), g_gridWorstStepMs, g_gridWorstCpuMs,
                g_gridSlowSteps, kFrameMs, list / 1e6, g_listWorstStepMs, g_listWorstCpuMs, g_listSlowSteps,
                kFrameMs, grid_ / list);
    std::printf("  a page of %d appended   %9.2f us  baseline std::vector insert %.2f us  ratio %.1f\n",
                kPage, append / 1e3, vec / 1e3, append / vec);
    if (g_gridWorstCpuMs > kFrameMs) {
        std::printf("FAULT: a scroll step took %.2f ms of processor time (over %.0f ms)\n", g_gridWorstCpuMs,
                    kFrameMs);
        return 1;
    }
    return 0;
}
