// The live room's chat: 10,000 lines arriving as the room's data messages, each appended to the list the
// way the screen follows its controller, then the list scrolled a page per step to its end with a paint each
// step, in a 375 × 300 list with the line delegate; against a QListView over a QStringListModel that gets
// the same texts appended one by one and is scrolled the same way. Prints both times and their ratio.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>

#include <cstdio>
#include <vector>

#include "app/utils/json_util.h"
#include "app/views/live/controller/live_controller.h"
#include "app/views/live/entity/live_chat_entity.h"
#include "app/views/live/entity/live_msg_body_root.h"
#include "app/views/live/view/live_chat_view.h"
#include "bench/support/paired_runs.h"

namespace live_chat_bench {

constexpr int kLines = 10000;
const QSize kView(375, 300);

QString contentOf(int i)
{
    // Short lines and lines that wrap to two or three rows, as a busy room's chat has.
    switch (i % 4) {
    case 0:
        return QStringLiteral("好");
    case 1:
        return QStringLiteral("主播今天唱得真好听 %1").arg(i);
    case 2:
        return QStringLiteral("第%1条：这首歌是什么名字呀，能不能再唱一遍，我想录下来分享给朋友们听听")
            .arg(i);
    default:
        return QStringLiteral("666666 来自远方的问候，晚上好，大家都吃饭了吗？今天的直播间好热闹啊 %1")
            .arg(i);
    }
}

QString nameOf(int i)
{
    return QStringLiteral("观众%1").arg(i % 97);
}

// The data messages of the lines, as the media room hands them over.
const std::vector<QByteArray> &packets()
{
    static const std::vector<QByteArray> made = [] {
        std::vector<QByteArray> out;
        out.reserve(kLines);
        for (int i = 0; i < kLines; ++i) {
            live::LiveChatEntity line;
            line.name = nameOf(i);
            line.content = contentOf(i);
            line.userId = QString::number(1000 + i % 97);
            line.msgType = 0;
            live::LiveMsgBodyRoot envelope;
            envelope.msgType = 0;
            envelope.content = json_util::dump(line.toJson());
            envelope.userId = line.userId;
            envelope.nickName = line.name;
            out.push_back(json_util::dumpUtf8(envelope.toJson()));
        }
        return out;
    }();
    return made;
}

// Scrolls the view a page per step from the top to the end, painting each step; answers the steps.
int scrollThrough(QListView &view)
{
    // The layout the event loop would run after the lines arrived.
    view.doItemsLayout();
    QScrollBar *bar = view.verticalScrollBar();
    bar->setValue(0);
    QImage target(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int steps = 0;
    for (;; ++steps) {
        view.viewport()->render(&target);
        if (bar->value() >= bar->maximum())
            break;
        bar->setValue(bar->value() + view.viewport()->height());
    }
    return steps;
}

void configure(QListView &view)
{
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setResizeMode(QListView::Adjust);
    view.resize(kView);
    view.show();
}

void plainTexts(benchmark::State &state)
{
    QStringList texts;
    for (int i = 0; i < kLines; ++i)
        texts << nameOf(i) + QStringLiteral(":") + contentOf(i);
    for (auto _ : state) {
        QStringListModel model;
        QListView view;
        view.setModel(&model);
        configure(view);
        for (const QString &text : texts) {
            const int row = model.rowCount();
            model.insertRows(row, 1);
            model.setData(model.index(row), text);
        }
        state.counters["steps"] = scrollThrough(view);
    }
}

void liveChat(benchmark::State &state)
{
    const std::vector<QByteArray> &data = packets();
    for (auto _ : state) {
        live::LiveController controller;
        QListView view;
        live::LiveChatModel model(&controller);
        view.setModel(&model);
        view.setItemDelegate(new live::LiveChatLineDelegate(&view));
        configure(view);
        QObject::connect(&controller, &live::LiveController::changed, &model, &live::LiveChatModel::sync);
        for (const QByteArray &packet : data)
            controller.handleData(packet, std::nullopt);
        state.counters["steps"] = scrollThrough(view);
        if (model.rowCount() != kLines)
            state.SkipWithError("not every line reached the list");
    }
}

BENCHMARK(plainTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(liveChat)->Unit(benchmark::kMillisecond);

} // namespace live_chat_bench

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto runs = runPaired(argc, argv, "plainTexts", "liveChat");
    if (!runs)
        return 1;
    std::printf("%d chat lines appended and scrolled a page per step: plain texts %.1f ms, live chat %.1f ms "
                "(ratio %.2f)\n",
                live_chat_bench::kLines, runs->baselineNs / 1e6, runs->measuredNs / 1e6, runs->ratio());
    return 0;
}
