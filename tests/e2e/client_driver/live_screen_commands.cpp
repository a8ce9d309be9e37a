// The driver's commands for the live room's screen, on the open live room page (what it shows is in the
// state's "liveScreen"):
//
//   {"cmd":"liveScreenInputPill"}         the input pill as a click -> {"opened", "text" (the pill's)}
//   {"cmd":"liveScreenSend","content"}    types `content` into the open input sheet and presses "发送"
//                                          -> {"closed" (whether the sheet went)}
//   {"cmd":"liveScreenEmoji"}             the input sheet's emoji toggle -> {"emoji" (the panel shown)}
//   {"cmd":"liveScreenTapLine","row"|"text","choice","ban","confirm"}
//                                          a tap on the chat line at `row`, or on the first line that reads
//                                          `text`; with `choice` "mute" the sheet's 禁言 and the picker's row
//                                          `ban` confirmed, with "kick" its 踢出 and the dialog confirmed
//                                          when `confirm` -> {"opened" (the admin's sheet)}
//   {"cmd":"liveScreenTaps","points"}     presses at each [x, y] of `points` (screen coordinates), one after
//                                          another as quick taps -> {"hearts" (on screen now)}

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QToolButton>

#include "app/components/video_view.h"
#include "app/dynamics/widgets/special_text_field.h"
#include "app/views/chat/widget/render_emoji_widget.h"
#include "app/views/live/controller/live_controller.h"
#include "app/views/live/live_room_page.h"
#include "app/views/live/view/live_chat_view.h"
#include "app/views/live/view/live_gesture.h"
#include "app/views/live/view/live_room_screen.h"
#include "app/views/voice_live/view/audience_dialogs.h"
#include "app/views/voice_live/view/live_chat_input_sheet.h"
#include "tests/e2e/client_driver/driver_commands.h"

namespace driver_live_screen_commands {

namespace {

LiveRoomPage *openLiveRoom()
{
    for (QWidget *w : QApplication::allWidgets()) {
        if (auto *page = qobject_cast<LiveRoomPage *>(w))
            return page;
    }
    return nullptr;
}

live::LiveRoomScreen &liveScreen()
{
    LiveRoomPage *page = openLiveRoom();
    if (!page || !page->screen())
        throw std::runtime_error("no live room is open");
    return *page->screen();
}

voice_live::LiveChatInputSheet &liveSheet()
{
    voice_live::LiveChatInputSheet *sheet = liveScreen().inputSheet();
    if (!sheet)
        throw std::runtime_error("the live room's input sheet is not open");
    return *sheet;
}

} // namespace

DRIVER_COMMAND("liveScreenInputPill", [](Json, DriverContext &) -> QCoro::Task<Json> {
    live::LiveRoomScreen &screen = liveScreen();
    if (!screen.inputPill()->isVisibleTo(&screen))
        throw std::runtime_error("the input pill is not shown");
    screen.inputPill()->click();
    co_return Json{{"opened", screen.inputSheet() != nullptr},
                   {"text", screen.inputPill()->text().toStdString()}};
});

DRIVER_COMMAND("liveScreenSend", [](Json command, DriverContext &) -> QCoro::Task<Json> {
    voice_live::LiveChatInputSheet &sheet = liveSheet();
    const QPointer<voice_live::LiveChatInputSheet> guard(&sheet);
    sheet.field()->setText(driver_commands::text(command, "content"));
    sheet.sendButton()->click();
    co_return Json{{"closed", guard.isNull() || !guard->isVisibleTo(guard->parentWidget())}};
});

DRIVER_COMMAND("liveScreenEmoji", [](Json, DriverContext &) -> QCoro::Task<Json> {
    voice_live::LiveChatInputSheet &sheet = liveSheet();
    sheet.emojiToggle()->click();
    co_return Json{{"emoji", sheet.emojiPanel()->isVisibleTo(&sheet)}};
});

DRIVER_COMMAND("liveScreenTapLine", [](Json command, DriverContext &) -> QCoro::Task<Json> {
    live::LiveRoomScreen &screen = liveScreen();
    int row = int(driver_commands::integer(command, "row", -1));
    const QString shown = driver_commands::text(command, "text");
    for (int r = 0; !shown.isEmpty() && r < screen.chatModel()->rowCount(); ++r) {
        if (screen.chatModel()->index(r).data().toString() == shown) {
            row = r;
            break;
        }
    }
    const bool opened = screen.tapLine(row);
    const QString choice = driver_commands::text(command, "choice");
    if (!opened || choice.isEmpty())
        co_return Json{{"opened", opened}};
    auto finishing = driver_commands::finishLineModeration(
        choice, int(driver_commands::integer(command, "ban")), driver_commands::flag(command, "confirm"),
        QStringLiteral("liveModerationMute"), QStringLiteral("liveModerationKick"),
        voice_live::line_moderation::followDelay);
    co_await std::move(finishing);
    co_return Json{{"opened", true}};
});

DRIVER_COMMAND("liveScreenTaps", [](Json command, DriverContext &) -> QCoro::Task<Json> {
    live::LiveGesture *gesture = liveScreen().gesture();
    const Json points = command.value("points", Json::array());
    if (!points.is_array())
        throw std::runtime_error("points is no list");
    for (const Json &p : points) {
        if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number())
            throw std::runtime_error("a point is no [x, y]");
        gesture->press(QPointF(p[0].get<double>(), p[1].get<double>()));
    }
    co_return Json{{"hearts", gesture->hearts().size()}};
});

DRIVER_COMMAND([](Json &state, const QString &, DriverContext &) {
    LiveRoomPage *page = openLiveRoom();
    if (!page || !page->screen())
        return;
    live::LiveRoomScreen &screen = *page->screen();
    Json lines = Json::array();
    for (int row = 0; row < screen.chatModel()->rowCount(); ++row) {
        const QString text = screen.chatModel()->index(row).data().toString();
        if (!text.isEmpty())
            lines.push_back(text.toStdString());
    }
    state["liveScreen"] = Json{
        {"host", screen.hostNameLabel()->text().toStdString()},
        {"likes", screen.likesLabel()->text().toStdString()},
        {"audience", screen.audiencePill()->text().toStdString()},
        {"follow", screen.followButton()->isVisibleTo(&screen)},
        {"pill",
         screen.inputPill()->isVisibleTo(&screen) ? Json(screen.inputPill()->text().toStdString()) : Json()},
        {"shop", screen.shopButton()->isVisibleTo(&screen)},
        {"video", screen.video() && screen.video()->isVisibleTo(&screen)},
        {"hearts", screen.gesture()->hearts().size()},
        {"lines", lines},
        {"sheet", screen.inputSheet() != nullptr},
    };
});

} // namespace driver_live_screen_commands
