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
#include <map>
#include <string>

#include "app/dynamics/vm/note_details_image_vm.h"
#include "app/dynamics/widgets/comment_thread_model.h"
#include "app/dynamics/widgets/note_comment_section.h"
#include "bench/support/comment_pages.h"
#include "bench/support/time_per_run_reporter.h"

namespace {

constexpr int kPages = 500;
constexpr int kPerPage = 10;
constexpr int kReplies = 3;

std::map<std::string, double> g_nsPerRun;

NoteDetailsImageVm &filledVm()
{
    static NoteDetailsImageVm *vm = [] {
        auto *v = new NoteDetailsImageVm;
        for (int p = 1; p <= kPages; ++p)
            v->mergeCommentPage(bench_comments::page(p, kPerPage, kReplies));
        return v;
    }();
    return *vm;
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
    QStringList texts;
    for (const CommentVO &e : filledVm().comments()) {
        texts << e.comment.content.value_or(QString());
        for (const Comment &r : e.replies)
            texts << r.content.value_or(QString());
    }
    texts << QStringLiteral("没有更多了");
    QStringListModel model(texts);
    QListView view;
    view.setVerticalScrollMode(QListView::ScrollPerPixel);
    view.setModel(&model);
    view.resize(400, 800);
    view.show();
    QApplication::processEvents();
    view.doItemsLayout();
    for (auto _ : state)
        step(view);
    state.counters["rows"] = double(model.rowCount());
}

void commentSection(benchmark::State &state)
{
    NoteCommentSection view(&filledVm());
    view.resize(400, 800);
    view.show();
    QApplication::processEvents();
    view.doItemsLayout();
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
    benchmark::Initialize(&argc, argv);
    TimePerRunReporter reporter(g_nsPerRun, 1e9);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto plain = g_nsPerRun.find("plainListView");
    const auto thread = g_nsPerRun.find("commentSection");
    if (plain == g_nsPerRun.end() || thread == g_nsPerRun.end()) {
        std::printf("a benchmark did not run\n");
        return 1;
    }
    std::printf("one scroll step with one paint over %d comments with %d replies each (400 x 800):\n",
                kPages * kPerPage, kReplies);
    std::printf("  comment section  %9.2f us  baseline QListView + QStringListModel %.2f us  ratio %.1f\n",
                thread->second / 1e3, plain->second / 1e3, thread->second / plain->second);
    return 0;
}
