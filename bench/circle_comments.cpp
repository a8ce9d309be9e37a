// A circle post's comments: 1,000 top-level comments of 3 replies each (marked-up text, reply markers),
// laid out in the circle post page's comment section (no comment likes; offscreen, 400 x 800), then
// scrolled from the top to the end a viewport per step with a paint each, against a plain QListView over a
// QStringListModel of the same texts scrolled the same way. Prints the layout time, the times per step and
// the ratio; a step over 16 ms of processor time is a fault (exit 1).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "app/dynamics/widgets/comment_thread_model.h"
#include "app/dynamics/widgets/note_comment_section.h"
#include "app/views/uzone/vm/circle_details_image_vm.h"
#include "bench/support/comment_pages.h"
#include "bench/support/paired_runs.h"
#include "bench/support/thread_cost.h"

namespace {

using bench_cost::threadCpuMs;

constexpr int kPages = 100;
constexpr int kPerPage = 10;
constexpr int kReplies = 3;
constexpr double kFrameMs = 16.0;

std::map<std::string, double> g_worstCpuMs;
std::map<std::string, int> g_steps;
double g_layoutMs = 0;

CircleDetailsImageVm &circleVm()
{
    return bench_comments::filled<CircleDetailsImageVm>(kPages, kPerPage, kReplies);
}

// From the top to the end, a viewport per step, one synchronous paint each.
int toTheEnd(QAbstractScrollArea &view, double *worstCpuMs)
{
    QScrollBar *bar = view.verticalScrollBar();
    bar->setValue(0);
    view.viewport()->repaint();
    int steps = 0;
    while (bar->value() < bar->maximum()) {
        const double cpu = threadCpuMs();
        bar->setValue(bar->value() + view.viewport()->height());
        view.viewport()->repaint();
        *worstCpuMs = std::max(*worstCpuMs, threadCpuMs() - cpu);
        ++steps;
    }
    return steps;
}

void scrollRuns(benchmark::State &state, QAbstractScrollArea &view, const char *name)
{
    double worst = 0;
    int steps = 0;
    for (auto _ : state)
        steps = toTheEnd(view, &worst);
    g_steps[name] = steps;
    g_worstCpuMs[name] = worst;
    state.counters["steps"] = steps;
    state.counters["worst_step_cpu_ms"] = worst;
}

void plainListView(benchmark::State &state)
{
    QStringListModel model(bench_comments::rowTexts(circleVm().comments()));
    QListView view;
    view.setVerticalScrollMode(QListView::ScrollPerPixel);
    view.setModel(&model);
    bench_comments::showLaidOut(view);
    scrollRuns(state, view, "plainListView");
}

void circleComments(benchmark::State &state)
{
    NoteCommentSection::Flavour flavour;
    flavour.commentLikes = false;
    flavour.bodyReplyNamesNoTarget = true;
    QElapsedTimer built;
    built.start();
    NoteCommentSection view(&circleVm(), nullptr, flavour);
    bench_comments::showLaidOut(view);
    g_layoutMs = built.nsecsElapsed() / 1e6;
    scrollRuns(state, view, "circleComments");
}

BENCHMARK(plainListView)->Unit(benchmark::kMillisecond);
BENCHMARK(circleComments)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::optional<PairedRuns> runs = runPaired(argc, argv, "plainListView", "circleComments");
    if (!runs)
        return 1;
    const int steps = std::max(1, g_steps["circleComments"]);
    std::printf("%d comments with %d replies each, 400 x 800, a viewport per step:\n", kPages * kPerPage,
                kReplies);
    std::printf(
        "  circle comments (first layout %.0f ms): %d steps %.1f ms (%.3f ms a step, worst step %.2f ms of "
        "processor)  baseline QListView %.1f ms (worst %.2f ms)  ratio %.1f\n",
        g_layoutMs, steps, runs->measuredNs / 1e6, runs->measuredNs / 1e6 / steps,
        g_worstCpuMs["circleComments"], runs->baselineNs / 1e6, g_worstCpuMs["plainListView"], runs->ratio());
    if (g_worstCpuMs["circleComments"] > kFrameMs) {
        std::printf("FAULT: a step took %.2f ms of processor time (over %.0f ms)\n",
                    g_worstCpuMs["circleComments"], kFrameMs);
        return 1;
    }
    return 0;
}
