// The live list's cards: 1,000 rooms in a QListView with the card delegate, scrolled a page per step to the
// end and painted each step, against a QListView over a QStringListModel of the same titles. Prints both
// times and their ratio.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>

#include <cstdio>
#include <memory>

#include "app/views/live/live_home_item.h"
#include "bench/support/paired_runs.h"

namespace {

constexpr int kCards = 1000;
const QSize kView(375, 812);

std::vector<live::LiveHomeListDetailEntity> rooms()
{
    std::vector<live::LiveHomeListDetailEntity> records;
    for (int i = 0; i < kCards; ++i) {
        live::LiveHomeListDetailEntity r;
        r.liveRoomTitle =
            QStringLiteral("直播间 %1：晚间音乐会，一起来听歌吧，今晚有很多好听的歌曲等你来点播").arg(i);
        r.nickname = QStringLiteral("主播%1号的昵称很长").arg(i);
        r.liveUserCount = i * 7 % 500;
        r.liveUserId = QString::number(10000 + i);
        // No cover address: the cards paint their failure view, so no fetch runs during the measurement.
        records.push_back(r);
    }
    return records;
}

// Scrolls the view a page per step from the top to the end, painting each step.
void scrollThrough(QListView &view)
{
    QScrollBar *bar = view.verticalScrollBar();
    bar->setValue(0);
    QImage target(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (;;) {
        view.viewport()->render(&target);
        if (bar->value() >= bar->maximum())
            break;
        bar->setValue(bar->value() + view.viewport()->height());
    }
}

void plainTitles(benchmark::State &state)
{
    QStringList titles;
    for (const auto &r : rooms())
        titles << r.liveRoomTitle.value_or(QString());
    QStringListModel model(titles);
    QListView view;
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.setModel(&model);
    view.resize(kView);
    view.show();
    for (auto _ : state)
        scrollThrough(view);
}

void liveCards(benchmark::State &state)
{
    LiveHomeListModel model;
    model.setRecords(rooms());
    LiveHomeItem delegate;
    QListView view;
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.setModel(&model);
    view.setItemDelegate(&delegate);
    view.resize(kView);
    view.show();
    for (auto _ : state)
        scrollThrough(view);
}

BENCHMARK(plainTitles)->Unit(benchmark::kMillisecond);
BENCHMARK(liveCards)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto runs = runPaired(argc, argv, "plainTitles", "liveCards");
    if (!runs)
        return 1;
    std::printf("%d rooms scrolled a page per step: plain titles %.1f ms, live cards %.1f ms (ratio %.2f)\n",
                kCards, runs->baselineNs / 1e6, runs->measuredNs / 1e6, runs->ratio());
    return 0;
}
