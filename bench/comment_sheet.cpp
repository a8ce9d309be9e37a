// Scrolling a comment sheet of 1,000 comments with 3 replies each (and each comment's expand row) to its
// end, one page of the list per step with one paint each, offscreen at 400 wide. Baseline: a plain QListView
// over a QStringListModel of the same texts in the same row order, as tall as the sheet's list, same steps.
// Prints both times per step and the ratio.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>

#include <cstdio>
#include <map>
#include <string>

#include "app/components/list/refresh_list_view.h"
#include "app/dynamics/comment_sheet/comment_bottom_sheet.h"
#include "app/dynamics/comments/comment_engine.h"
#include "app/dynamics/widgets/comment_thread_model.h"
#include "bench/support/comment_pages.h"
#include "bench/support/time_per_run_reporter.h"

namespace {

constexpr int kSheetPages = 100;
constexpr int kSheetPerPage = 10;
constexpr int kSheetReplies = 3;
constexpr int kSheetWidth = 400;

std::map<std::string, double> g_sheetNsPerRun;

CommentEngine &filledEngine()
{
    static CommentEngine *engine = [] {
        auto *e = new CommentEngine(CommentEngine::Policy{});
        for (int p = 1; p <= kSheetPages; ++p)
            e->mergeCommentPage(bench_comments::page(p, kSheetPerPage, kSheetReplies));
        return e;
    }();
    return *engine;
}

// A page down per step, the top again once the end was shown; then one synchronous paint.
void pageDown(QAbstractScrollArea &view)
{
    QScrollBar *bar = view.verticalScrollBar();
    bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + view.viewport()->height());
    view.viewport()->repaint();
}

void plainListView(benchmark::State &state)
{
    // The texts of the sheet's rows in its order: comments, replies, expand rows, the footer.
    CommentThreadModel rows(&filledEngine());
    QStringList texts;
    for (int r = 0; r < rows.rowCount(); ++r) {
        const auto kind = rows.kindAt(r);
        if (kind == CommentThreadModel::RowKind::moreReplies)
            texts << QStringLiteral("— 展开2条回复");
        else
            texts << rows.data(rows.index(r)).toString();
    }
    CommentSheetSource source;
    source.engine = &filledEngine();
    CommentBottomSheet sized(std::move(source));
    sized.resize(kSheetWidth, CommentBottomSheet::kHeight);
    sized.show();
    QApplication::processEvents();
    QStringListModel model(texts);
    QListView view;
    view.setVerticalScrollMode(QListView::ScrollPerPixel);
    view.setModel(&model);
    view.resize(kSheetWidth, sized.list()->height());
    sized.hide();
    view.show();
    QApplication::processEvents();
    view.doItemsLayout();
    for (auto _ : state)
        pageDown(view);
    state.counters["rows"] = double(model.rowCount());
}

void commentSheet(benchmark::State &state)
{
    CommentSheetSource source;
    source.engine = &filledEngine();
    CommentBottomSheet sheet(std::move(source));
    sheet.resize(kSheetWidth, CommentBottomSheet::kHeight);
    sheet.show();
    QApplication::processEvents();
    sheet.list()->doItemsLayout();
    for (auto _ : state)
        pageDown(*sheet.list());
    state.counters["rows"] = double(sheet.threadModel()->rowCount());
}

BENCHMARK(plainListView)->Unit(benchmark::kMicrosecond);
BENCHMARK(commentSheet)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TimePerRunReporter reporter(g_sheetNsPerRun, 1e9);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto plain = g_sheetNsPerRun.find("plainListView");
    const auto sheet = g_sheetNsPerRun.find("commentSheet");
    if (plain == g_sheetNsPerRun.end() || sheet == g_sheetNsPerRun.end()) {
        std::printf("a benchmark did not run\n");
        return 1;
    }
    std::printf("one page down with one paint over %d comments with %d replies each (%d wide):\n",
                kSheetPages * kSheetPerPage, kSheetReplies, kSheetWidth);
    std::printf("  comment sheet  %9.2f us  baseline QListView + QStringListModel %.2f us  ratio %.1f\n",
                sheet->second / 1e3, plain->second / 1e3, sheet->second / plain->second);
    return 0;
}
