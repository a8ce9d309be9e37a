// The meeting room's chat list: 10,000 lines of every kind appended to the painted list (375 x 300,
// offscreen), then scrolled to the end a page per step with a paint each, against a QListView over a
// QStringListModel of the same texts. Picture lines name addresses that are never fetched (plain http to
// another machine), so no network is involved. Prints both times and their ratio.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStringListModel>

#include <cstdio>
#include <vector>

#include "app/views/voice_live/entity/live_chat_entity.h"
#include "app/views/voice_live/view/live_chat_list.h"
#include "bench/support/paired_runs.h"

namespace {

using voice_live::LiveChatEntity;

constexpr int kLines = 10000;

std::vector<LiveChatEntity> lines()
{
    static const QString gift = QStringLiteral(
        R"({"giftName":"一二三四五六七八九","giftNum":"1","fromUserName":"C","toUserName":"A"})");
    const std::int64_t kinds[] = {0, 0, 0, 4, 9, 10, 16};
    std::vector<LiveChatEntity> out;
    out.reserve(kLines);
    for (int i = 0; i < kLines; ++i) {
        LiveChatEntity l;
        l.msgType = kinds[i % 7];
        l.name = QStringLiteral("用户%1").arg(i % 50);
        l.userId = QString::number(i % 50);
        l.userVip = i % 5 == 0 ? QStringLiteral("1") : QStringLiteral("0");
        switch (*l.msgType) {
        case 4:
            l.content = gift;
            break;
        case 16:
            l.content = QStringLiteral("http://cdn.example/p%1.png").arg(i);
            break;
        default:
            l.content = QStringLiteral("第%1条消息，说点什么吧，长一点的文字会折成两行或更多行").arg(i);
        }
        out.push_back(std::move(l));
    }
    return out;
}

// Scrolls `view` from the top to its end a page per step, painting each page.
void scrollThrough(QListView &view)
{
    QImage target(view.size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar *bar = view.verticalScrollBar();
    bar->setValue(0);
    for (;;) {
        QPainter painter(&target);
        view.render(&painter);
        painter.end();
        if (bar->value() >= bar->maximum())
            break;
        bar->setValue(bar->value() + view.viewport()->height());
    }
    benchmark::DoNotOptimize(target.constBits());
}

void plainList(benchmark::State &state)
{
    const std::vector<LiveChatEntity> source = lines();
    for (auto _ : state) {
        QStringListModel model;
        QStringList texts;
        for (const LiveChatEntity &l : source)
            texts << l.content.value_or(QString());
        model.setStringList(texts);
        QListView view;
        view.resize(375, 300);
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.setModel(&model);
        view.show();
        view.doItemsLayout();
        scrollThrough(view);
    }
}

void chatList(benchmark::State &state)
{
    const std::vector<LiveChatEntity> source = lines();
    for (auto _ : state) {
        voice_live::LiveChatListModel model;
        QListView view;
        view.resize(375, 300);
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.setItemDelegate(new voice_live::LiveChatDelegate(&view));
        view.setModel(&model);
        view.show();
        model.setLines(source);
        view.doItemsLayout();
        scrollThrough(view);
    }
}

BENCHMARK(plainList)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(chatList)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto runs = runPaired(argc, argv, "plainList", "chatList");
    if (!runs)
        return 1;
    std::printf("%d lines appended and scrolled a page per step: plain list %.1f ms; chat list %.1f ms "
                "(ratio %.2f)\n",
                kLines, runs->baselineNs / 1e6, runs->measuredNs / 1e6, runs->ratio());
    return 0;
}
