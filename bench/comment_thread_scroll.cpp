// Scrolling a shown comment thread of 5,000 comments with 3 replies each (20,000 painted rows of marked-up
// text, offscreen, 400 x 800): each step moves half a screen down (back to the top at the end) and paints
// once. Baseline: a plain QListView over a QStringListModel of the same texts, same size, same steps.
// Prints both times per step and the ratio.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>

#include <cstdio>
#include <optional>

#include "app/dynamics/vm/note_details_image_vm.h"
#include "app/dynamics/widgets/comment_thread_model.h"
#include "app/dynamics/widgets/note_comment_section.h"
#include "bench/support/comment_pages.h"
#include "bench/support/paired_runs.h"

namespace {

constexpr int kPages = 500;
constexpr int kPerPage = 10;
constexpr int kReplies = 3;

NoteDetailsImageVm &filledVm()
{
    return bench_comments::filled<NoteDetailsImageVm>(kPages, kPerPage, kReplies);
}

// One step of a scroll: half a screen on, the top again past the end, then one synchronous paint.
void step(QAbstractScrollArea &view)
{
    QScrollBar *bar = view.verticalScrollBar();
    const int next = bar->value() + view.viewport()->height() / 2;
    bar->setValue(next > bar->maximum() ? 0 : next);
    view.viewport()->repaint();
}

void plainListView(benchmark::State &state)
{
    QStringList texts = bench_comments::rowTexts(filledVm().comments());
    texts << QStringLiteral("没有更多了");
    QStringListModel model(texts);
    QListView view;
    view.setVerticalScrollMode(QListView::ScrollPerPixel);
    view.setModel(&model);
    bench_comments::showLaidOut(view);
    for (auto _ : state)
        step(view);
    state.counters["rows"] = double(model.rowCount());
}

void commentSection(benchmark::State &state)
{
    NoteCommentSection view(&filledVm());
    bench_comments::showLaidOut(view);
    for (auto _ : state)
        step(view);
    state.counters["rows"] = double(view.threadModel()->rowCount());
}

BENCHMARK(plainListView)->Unit(benchmark::kMicrosecond);
BENCHMARK(commentSection)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::optional<PairedRuns> runs = runPaired(argc, argv, "plainListView", "commentSection");
    if (!runs)
        return 1;
    std::printf("one scroll step with one paint over %d comments with %d replies each (400 x 800):\n",
                kPages * kPerPage, kReplies);
    std::printf("  comment section  %9.2f us  baseline QListView + QStringListModel %.2f us  ratio %.1f\n",
                runs->measuredNs / 1e3, runs->baselineNs / 1e3, runs->ratio());
    return 0;
}
