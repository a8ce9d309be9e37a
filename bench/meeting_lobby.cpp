// The meeting lobby's list from the reply to painted cards: 100 meetings (the most one reply carries) are
// read from the list reply's data, handed to the lobby's model and every card is painted by its delegate,
// against a plain QListView over a QStringListModel of the same lines painted the same way. Offscreen;
// prints both times and their ratio.
#include <QApplication>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QStringListModel>

#include <benchmark/benchmark.h>

#include <cstdio>

#include "app/components/list/refresh_list_view.h"
#include "app/views/meeting/meeting_card.h"
#include "app/views/meeting/meeting_card_delegate.h"
#include "app/views/meeting/meeting_list_model.h"
#include "app/views/voice_live/entity/room_list_entity.h"
#include "bench/support/paired_runs.h"

namespace {

// Each side starts from one JSON reply built before timing. Every iteration then repeats the typed
// read, refills the side's model, lays the view out and paints it, so the ratio compares preparing
// and drawing rows with the reading cost present in both. Each view is sized for its whole list,
// so a single paint takes in the list without scrolling. Views, models and canvases outlive the
// iterations, which keeps their construction out of the times.
constexpr int kMeetings = 100;
constexpr int kWidth = 480;

Json reply()
{
    Json lists = Json::array();
    // The status cycles with i % 3: meetings 0, 3, 6 get "1", meetings 1, 4, 7 get "2". All of
    // them start on the same day, which the row count check in lobbyCards relies on.
    for (int i = 0; i < kMeetings; ++i) {
        const char *status[] = {"1", "2", "3"};
        lists.push_back({{"roomName", QStringLiteral("第%1次项目周会").arg(i).toStdString()},
                         {"roomCode", QString::number(10000000 + i).toStdString()},
                         {"roomNo", QStringLiteral("M%1").arg(i).toStdString()},
                         {"userId", "u1"},
                         {"status", status[i % 3]},
                         {"startTime", "2026-12-16 14:00:00"},
                         {"endTime", "2026-12-16 15:30:00"}});
    }
    return Json{{"count", kMeetings}, {"pageNo", 1}, {"pageSize", 100}, {"lists", lists}};
}

// The same lines as the cards show, one per meeting.
QStringList lines(const Json &data)
{
    QStringList out;
    // Read anew on each call, so the plain side pays for the same typed read inside its timed loop
    // as the lobby does. value() throws if the reply has no lists.
    const voice_live::RoomListEntity list = voice_live::RoomListEntity::fromJson(data);
    for (const auto &room : list.lists.value())
        out << room.roomName.value_or(QString()) + QLatin1Char(' ') + meeting_card::detailLine(room) +
                   QLatin1Char(' ') + meeting_card::statusLabel(room.status) + QLatin1Char(' ') +
                   meeting_card::badgeText(room, false);
    return out;
}

void paintAll(QListView &view, QImage &canvas)
{
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    view.viewport()->render(&painter);
}

void plainList(benchmark::State &state)
{
    const Json data = reply();
    QListView view;
    QStringListModel model;
    view.setModel(&model);
    view.setUniformItemSizes(true);
    // Allows 24 pixels a row plus 40 spare: 100 * 24 + 40 = 2440.
    view.resize(kWidth, kMeetings * 24 + 40);
    QImage canvas(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        model.setStringList(lines(data));
        // QListView puts off its layout until events are processed, and no event loop runs here,
        // so it is forced before the paint.
        view.doItemsLayout();
        paintAll(view, canvas);
    }
}

void lobbyCards(benchmark::State &state)
{
    const Json data = reply();
    RefreshListView view;
    MeetingListModel model;
    MeetingCardDelegate delegate;
    view.setItemDelegate(&delegate);
    view.setModel(&model);
    view.resize(kWidth,
                MeetingCardDelegate::kDateRowHeight + kMeetings * MeetingCardDelegate::kCardRowHeight);
    QImage canvas(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // The date passed is the day of every startTime in reply(); change the two together.
        model.setMeetings(voice_live::RoomListEntity::fromJson(data).lists.value(), QDate(2026, 12, 16));
        view.doItemsLayout();
        paintAll(view, canvas);
        // 100 cards plus one date row make 101. A run with any other count is reported as an error
        // instead of a time.
        if (model.rowCount() != kMeetings + 1) {
            state.SkipWithError("the cards are not all there");
            break;
        }
    }
}

BENCHMARK(plainList)->Unit(benchmark::kMicrosecond);
BENCHMARK(lobbyCards)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // The platform is chosen when QApplication is constructed, so this must come first. A value
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto runs = runPaired(argc, argv, "plainList", "lobbyCards");
    if (!runs)
        return 1;
    std::printf("%d meetings from the reply to painted cards: lobby %.1f us, plain string list %.1f us "
                "(ratio %.1f)\n",
                kMeetings, runs->measuredNs / 1e3, runs->baselineNs / 1e3, runs->ratio());
    return 0;
}
