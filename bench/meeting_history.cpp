// The meeting history read to its end: 2,000 meetings arrive in pages of 20 through the history's model
// (each next page asked when the view reaches the end) and the list is scrolled a viewport per step with a
// paint each, against a plain QListView over a QStringListModel of the same row texts growing by the same
// pages and scrolled the same steps. Offscreen; prints both times, the steps and their ratio.
#include <QApplication>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStringListModel>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <vector>

#include "app/components/list/refresh_list_view.h"
#include "app/views/meeting/history_meeting_cell_delegate.h"
#include "app/views/meeting/history_meeting_list_model.h"
#include "bench/support/paired_runs.h"

namespace {

constexpr int kMeetings = 2000;
constexpr int kPage = HistoryMeetingListModel::kPageSize;
constexpr int kWidth = 480;
constexpr int kHeight = 760;

std::vector<voice_live::RoomInfoEntity> meetings()
{
    std::vector<voice_live::RoomInfoEntity> out;
    for (int i = 0; i < kMeetings; ++i) {
        voice_live::RoomInfoEntity m;
        m.roomCode = QString::number(10000000 + i);
        m.roomName = QStringLiteral("第%1次项目周会").arg(i);
        m.updateTime = QStringLiteral("2026-12-15 18:00:00");
        m.initiator = QStringLiteral("Ann");
        if (i % 3 == 0)
            m.summary = QStringLiteral("一、结论；二、待办");
        out.push_back(std::move(m));
    }
    return out;
}

// The texts a history row shows, as one line.
QString rowText(const voice_live::RoomInfoEntity &m)
{
    return m.roomCode.value_or(QString()) + QLatin1Char(' ') + m.roomName.value_or(QString()) +
           QStringLiteral(" 时间:") + m.updateTime.value_or(QString()) + QStringLiteral(" 发起人:") +
           m.initiator.value_or(QString()) + (m.summary ? QStringLiteral(" 会议纪要") : QString());
}

void paint(QListView &view, QImage &canvas)
{
    QPainter painter(&canvas);
    view.viewport()->render(&painter);
}

bool atEnd(const QListView &view)
{
    return view.verticalScrollBar()->value() >= view.verticalScrollBar()->maximum();
}

// Scrolls `view` a viewport per step with a paint each, asking `loadPage` for the next page whenever the
// end is reached; false from it means the data has ended. Answers the steps.
int readToTheEnd(QListView &view, const std::function<bool()> &loadPage)
{
    QImage canvas(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int steps = 0;
    while (!atEnd(view) || loadPage()) {
        view.doItemsLayout();
        QScrollBar *bar = view.verticalScrollBar();
        bar->setValue(bar->value() + view.viewport()->height());
        paint(view, canvas);
        ++steps;
    }
    return steps;
}

int g_steps = 0;
int g_plainSteps = 0;

void plainList(benchmark::State &state)
{
    const auto all = meetings();
    QStringList texts;
    for (const auto &m : all)
        texts << rowText(m);
    for (auto _ : state) {
        QListView view;
        QStringListModel model;
        view.setUniformItemSizes(true);
        view.setModel(&model);
        view.resize(kWidth, kHeight);
        int loaded = 0;
        g_plainSteps = readToTheEnd(view, [&] {
            if (loaded >= kMeetings)
                return false;
            model.insertRows(loaded, kPage);
            for (int i = 0; i < kPage; ++i)
                model.setData(model.index(loaded + i), texts.at(loaded + i));
            loaded += kPage;
            return true;
        });
    }
}

void historyRows(benchmark::State &state)
{
    const auto all = meetings();
    for (auto _ : state) {
        HistoryMeetingListModel model({});
        // The service's pages, answered at once.
        model.setLoader([&all](int page, int size) -> QCoro::Task<ListPage<voice_live::RoomInfoEntity>> {
            std::vector<voice_live::RoomInfoEntity> records;
            for (int i = (page - 1) * size; i < page * size && i < int(all.size()); ++i)
                records.push_back(all[size_t(i)]);
            co_return ListPage<voice_live::RoomInfoEntity>::of(std::move(records));
        });
        RefreshListView view;
        HistoryMeetingCellDelegate delegate;
        view.setUniformItemSizes(true);
        view.setItemDelegate(&delegate);
        view.setModel(&model);
        view.resize(kWidth, kHeight);
        model.refresh();
        g_steps = readToTheEnd(view, [&] { return model.hasMore() && model.loadMore(); });
        if (model.size() != kMeetings) {
            state.SkipWithError("the history did not reach its end");
            break;
        }
    }
}

BENCHMARK(plainList)->Unit(benchmark::kMillisecond);
BENCHMARK(historyRows)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto runs = runPaired(argc, argv, "plainList", "historyRows");
    if (!runs)
        return 1;
    std::printf("%d meetings in pages of %d, scrolled a viewport per step with a paint each: history %.1f ms "
                "(%d steps), plain string list %.1f ms (%d steps; its rows are lower) (ratio %.1f)\n",
                kMeetings, kPage, runs->measuredNs / 1e6, g_steps, runs->baselineNs / 1e6, g_plainSteps,
                runs->ratio());
    return 0;
}
