// The more sheet's episode tab over 500 episodes (offscreen, 360 x 400): built, then scrolled to its end a
// page per step with a paint each. Baseline: a plain QListView over a QStringListModel of the same titles,
// built and scrolled the same way. Prints both times per run and the ratio.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>

#include <cstdio>
#include <vector>

#include "app/views/short/widgets/dialog_short_more_view.h"
#include "bench/support/paired_runs.h"

namespace {

constexpr int kEpisodes = 500;

const std::vector<ShortEpisodeDetailEntity> &episodes()
{
    static const std::vector<ShortEpisodeDetailEntity> all = [] {
        std::vector<ShortEpisodeDetailEntity> out;
        for (int i = 0; i < kEpisodes; ++i) {
            ShortEpisodeDetailEntity e;
            e.id = 1000 + i;
            e.title = QStringLiteral("第%1集 小镇青年的逆袭之路").arg(i + 1);
            e.duration = QStringLiteral("01:%1").arg(i % 60, 2, 10, QLatin1Char('0'));
            e.likeTotal = i * 3;
            e.collectTotal = i;
            e.commentTotal = i * 2;
            out.push_back(std::move(e));
        }
        return out;
    }();
    return all;
}

// Shows the view, then pages it down to its end, painting once per step.
int scrollToEnd(QListView &view)
{
    view.resize(360, 400);
    view.show();
    QApplication::processEvents();
    view.doItemsLayout();
    QScrollBar *bar = view.verticalScrollBar();
    int steps = 0;
    while (true) {
        view.viewport()->repaint();
        ++steps;
        if (bar->value() >= bar->maximum())
            break;
        bar->setValue(bar->value() + view.viewport()->height());
    }
    return steps;
}

void plainListView(benchmark::State &state)
{
    QStringList titles;
    for (const ShortEpisodeDetailEntity &e : episodes())
        titles << e.title.value_or(QString());
    int steps = 0;
    for (auto _ : state) {
        QStringListModel model(titles);
        QListView view;
        view.setVerticalScrollMode(QListView::ScrollPerPixel);
        view.setModel(&model);
        steps = scrollToEnd(view);
    }
    state.counters["steps"] = steps;
}

void episodeTab(benchmark::State &state)
{
    int steps = 0;
    for (auto _ : state) {
        QListView view;
        view.setUniformItemSizes(true);
        view.setVerticalScrollMode(QListView::ScrollPerPixel);
        ShortEpisodeListModel model(episodes(), 1, QString());
        ShortEpisodeRowDelegate delegate(&view);
        view.setItemDelegate(&delegate);
        view.setModel(&model);
        steps = scrollToEnd(view);
    }
    state.counters["steps"] = steps;
}

BENCHMARK(plainListView)->Unit(benchmark::kMillisecond);
BENCHMARK(episodeTab)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto runs = runPaired(argc, argv, "plainListView", "episodeTab");
    if (!runs)
        return 1;
    std::printf(
        "the episode tab over %d episodes built and paged to its end, a paint per page (360 x 400):\n",
        kEpisodes);
    std::printf("  episode tab  %9.2f ms  baseline QListView + QStringListModel %.2f ms  ratio %.1f\n",
                runs->measuredNs / 1e6, runs->baselineNs / 1e6, runs->ratio());
    return 0;
}
