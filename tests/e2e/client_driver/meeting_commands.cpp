// The driver's commands for meeting rooms: the signed-in user opens a quick meeting or joins one by its
// code as the meeting pages do, and the meeting-room controller runs it without a screen (its toasts go
// over the window). Media rooms come from whatever service is registered ("callMedia" gives the real
// media client with a tone).
//
//   {"cmd":"meetingOpen","code","minutes"}         opens the quick meeting `code` (no password, 60 minutes
//                                                  unless given) and enters it as its owner -> {"roomNo"}
//   {"cmd":"meetingJoin","code"}                   joins the meeting `code` and enters it
//   {"cmd":"meetingMic"}                           the microphone button
//   {"cmd":"meetingLeave"}                         leaves the meeting (the leave request, then the room)
//   {"cmd":"meetingEnd"}                           ends the meeting as its owner
//   {"cmd":"meetingSend","msgType","content"}      the controller sends this room message (as the owner's or
//                                                  a manager's screens do)
// With "screen": true, meetingOpen and meetingJoin open the room screen on the window instead, and:
//   {"cmd":"meetingMinimize"}                      the more panel's minimise picture
//   {"cmd":"meetingRestore"}                       a tap on the floating window
//   {"cmd":"meetingLeaveDialog","confirm"}         the close control's dialog, answered "退出" or cancelled
//   {"cmd":"meetingSeatTap","index"}               a tap on seat `index` of the top screen; answers "sheet"
//                                                  (the seat sheet's labels when one opened, else null)
//   {"cmd":"meetingSeatSheet","label"}             a tap on the control `label` of the open seat sheet
//   {"cmd":"meetingInvitation","accept"}           the open invitation dialog answered; answers its "text"
//   {"cmd":"meetingAdminList"}                     opens the admin list and waits for it; answers "admins"
//   {"cmd":"meetingAdminRemove","index"}           "移除" on row `index` of the open admin list
//   {"cmd":"meetingAdminPick","indexes","save"}    opens the picker from the admin list, taps those seats
//                                                  in order, then saves if `save`; answers "picks"
//
// "state" answers "meeting": {"running" (a meeting controller runs), "ready", "owner", "audience" [userId],
// "inRoom" (the record's owner presence: 1 in, 2 away; null without a record), "status" (the record's),
// "reconnecting" (the room's link is coming back), "micOn", "micPublished" (this client's microphone track is
// published), "countdown", "ownerSpeaking",
// "speaking" [userIds of speaking seats], "speakingSeen" [every identity ever marked speaking, the owner's
// included], "toasts" [what the meeting controllers toasted, in order], "rooms" (controllers made so far),
// "chat" [{name, content, userId, msgType}] (the room's chat lines), "banned", "screens" (room screens on the
// window), "minimized", "window" ({x, y} of the floating window, else null), "screen" (the top screen's
// {"title", "seats" [labels], "micShown", "closeShown", "count"}, else null), "admin", "seatRecords"
// [{"micId", "userId", "isLock", "isMute"}] (the controller's seats), "invitation" (the open invitation
// dialog's text, else null)}.

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "app/components/confirm_dialog.h"
#include "app/components/floating_room_window.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/utils/app_clock.h"
#include "app/views/voice_live/api_voice_live.h"
#include "app/views/voice_live/controller/live_controller.h"
#include "app/views/voice_live/entity/open_live_entity.h"
#include "app/views/voice_live/view/admin_dialogs.h"
#include "app/views/voice_live/view/live_audio_room.h"
#include "app/views/voice_live/view/seat_dialogs.h"
#include "tests/e2e/client_driver/driver_commands.h"

namespace driver_meeting_commands {

using voice_live::LiveController;

namespace {

struct MeetingLog {
    Json toasts = Json::array();
    QStringList speakingSeen;
    int rooms = 0;
};

MeetingLog &log()
{
    static MeetingLog entries;
    return entries;
}

void seeSpeakers(const LiveController &c)
{
    QStringList now;
    if (c.isOwnerSpeaking() && c.roomInfo())
        now << c.roomInfo()->userId;
    for (const voice_live::MicInformation &seat : c.micList()) {
        if (seat.isSpeaking.value_or(false))
            now << seat.userId.value_or(QString());
    }
    for (const QString &id : now) {
        if (!log().speakingSeen.contains(id))
            log().speakingSeen << id;
    }
}

// The controller this client's meeting runs on, followed from its making; with `screen`, shown in the room
// screen on the window.
LiveController &enter(bool isOwner, const QString &roomNo, const QString &code, bool screen = false)
{
    if (LiveController::instance())
        throw std::runtime_error("a meeting runs already");
    Navigator *window = Navigator::root();
    if (screen && !window)
        throw std::runtime_error("no window to show the meeting in");
    LiveController &c = LiveController::obtain();
    ++log().rooms;
    QObject::connect(&c, &LiveController::toastShown, &c,
                     [](const QString &text) { log().toasts.push_back(text.toStdString()); });
    QObject::connect(&c, &LiveController::changed, &c, [&c] { seeSpeakers(c); });
    if (screen)
        window->pushPage(new voice_live::LiveAudioRoom(
            isOwner, roomNo.isEmpty() ? std::nullopt : std::optional<QString>(roomNo), code));
    else
        c.attachScreen(nullptr, isOwner, roomNo, code);
    return c;
}

QList<voice_live::LiveAudioRoom *> screens()
{
    QList<voice_live::LiveAudioRoom *> out;
    if (Navigator *window = Navigator::root()) {
        for (QWidget *w : window->widgets()) {
            if (auto *screen = qobject_cast<voice_live::LiveAudioRoom *>(w))
                out << screen;
        }
    }
    return out;
}

voice_live::LiveAudioRoom &topScreen()
{
    const QList<voice_live::LiveAudioRoom *> all = screens();
    if (all.isEmpty())
        throw std::runtime_error("no meeting screen is shown");
    return *all.back();
}

LiveController &running()
{
    LiveController *c = LiveController::instance();
    if (!c)
        throw std::runtime_error("no meeting runs");
    return *c;
}

Json ids(const QStringList &list)
{
    Json out = Json::array();
    for (const QString &id : list)
        out.push_back(id.toStdString());
    return out;
}

Json meetingState()
{
    Json out = Json::object();
    LiveController *c = LiveController::instance();
    out["running"] = c != nullptr;
    out["speakingSeen"] = ids(log().speakingSeen);
    out["toasts"] = log().toasts;
    out["rooms"] = log().rooms;
    if (!c)
        return out;
    out["ready"] = c->roomReady();
    out["owner"] = c->isOwner();
    QStringList audience;
    for (const voice_live::AudienceDetailEntity &person : c->audienceList())
        audience << person.userId;
    out["audience"] = ids(audience);
    out["inRoom"] = c->roomInfo() && c->roomInfo()->inRoom ? Json(*c->roomInfo()->inRoom) : Json();
    out["status"] = c->roomInfo() ? Json(c->roomInfo()->status.toStdString()) : Json();
    out["reconnecting"] = c->isReconnecting();
    out["micOn"] = c->micOn();
    out["micPublished"] = c->room() && c->room()->localTrack(MediaRoom::TrackSource::microphone).published;
    out["countdown"] = c->countdownText().toStdString();
    out["ownerSpeaking"] = c->isOwnerSpeaking();
    QStringList speaking;
    for (const voice_live::MicInformation &seat : c->micList()) {
        if (seat.isSpeaking.value_or(false))
            speaking << seat.userId.value_or(QString());
    }
    out["speaking"] = ids(speaking);
    Json chat = Json::array();
    for (const voice_live::LiveChatEntity &line : c->chatList())
        chat.push_back({{"name", line.name.value_or(QString()).toStdString()},
                        {"content", line.content.value_or(QString()).toStdString()},
                        {"userId", line.userId.value_or(QString()).toStdString()},
                        {"msgType", line.msgType.value_or(-1)}});
    out["chat"] = chat;
    out["banned"] = c->isBanned();
    out["admin"] = c->isAdmin();
    Json records = Json::array();
    for (const voice_live::MicInformation &seat : c->micList())
        records.push_back({{"micId", seat.micId.value_or(QString()).toStdString()},
                           {"userId", seat.userId.value_or(QString()).toStdString()},
                           {"isLock", seat.isLock.value_or(false)},
                           {"isMute", seat.isMute.value_or(false)}});
    out["seatRecords"] = records;
    Navigator *root = Navigator::root();
    const auto *invitation =
        root ? qobject_cast<voice_live::DialogInviteMicView *>(root->topWidget()) : nullptr;
    out["invitation"] = invitation ? Json(invitation->text().toStdString()) : Json();
    out["screens"] = screens().size();
    out["minimized"] = c->isMinimized();
    out["window"] = nullptr;
    if (const FloatingRoomWindow *window = voice_live::LiveAudioRoom::floatingWindow())
        out["window"] = Json{{"x", window->x()}, {"y", window->y()}};
    out["screen"] = nullptr;
    if (!screens().isEmpty()) {
        const voice_live::LiveAudioRoom &screen = topScreen();
        Json seats = Json::array();
        for (int i = 0; i < screen.seatCount(); ++i)
            seats.push_back(screen.seatCell(i)->label().toStdString());
        out["screen"] = Json{{"title", screen.title().toStdString()},
                             {"seats", seats},
                             {"micShown", !screen.micButton()->isHidden()},
                             {"closeShown", !screen.closeButton()->isHidden()},
                             {"count", screen.audienceStrip()->countText().toStdString()}};
    }
    return out;
}

template <class Entry> Entry *topEntry()
{
    Navigator *window = Navigator::root();
    return window ? qobject_cast<Entry *>(window->topWidget()) : nullptr;
}

template <class Entry> Entry &openEntry(const char *what)
{
    Entry *entry = topEntry<Entry>();
    if (!entry)
        throw std::runtime_error(std::string(what) + " is not open");
    return *entry;
}

Json admins(const voice_live::DialogAdminListView &list)
{
    Json out = Json::array();
    for (const voice_live::AudienceDetailEntity &admin : list.admins())
        out.push_back(admin.userId.toStdString());
    return out;
}

} // namespace

DRIVER_COMMAND("meetingSeatTap", [](Json command, DriverContext &) -> QCoro::Task<Json> {
    topScreen().tapSeat(int(driver_commands::integer(command, "index", 0)));
    Json sheet;
    if (const auto *open = topEntry<voice_live::DialogMicSetView>())
        sheet = ids(open->labels());
    co_return Json{{"meeting", meetingState()}, {"sheet", sheet}};
});

DRIVER_COMMAND("meetingSeatSheet", [](Json command, DriverContext &) -> QCoro::Task<Json> {
    auto &sheet = openEntry<voice_live::DialogMicSetView>("the seat sheet");
    if (!sheet.tap(driver_commands::text(command, "label")))
        throw std::runtime_error("the seat sheet has no such control");
    co_return Json{{"meeting", meetingState()}};
});

DRIVER_COMMAND("meetingInvitation", [](Json command, DriverContext &) -> QCoro::Task<Json> {
    auto &dialog = openEntry<voice_live::DialogInviteMicView>("the invitation dialog");
    const std::string text = dialog.text().toStdString();
    if (command.value("accept", false))
        dialog.accept();
    else
        dialog.decline();
    co_return Json{{"text", text}, {"meeting", meetingState()}};
});

DRIVER_COMMAND("meetingAdminList", [](Json, DriverContext &) -> QCoro::Task<Json> {
    Navigator *window = Navigator::root();
    if (!window)
        throw std::runtime_error("no window to show the admin list in");
    auto *list = new voice_live::DialogAdminListView(&running());
    window->showBottomSheetEntry(list);
    co_await list->load();
    co_return Json{{"admins", admins(*list)}};
});

DRIVER_COMMAND("meetingAdminRemove", [](Json command, DriverContext &) -> QCoro::Task<Json> {
    auto &list = openEntry<voice_live::DialogAdminListView>("the admin list");
    list.remove(int(driver_commands::integer(command, "index", 0)));
    co_return Json{{"meeting", meetingState()}};
});

DRIVER_COMMAND("meetingAdminPick", [](Json command, DriverContext &) -> QCoro::Task<Json> {
    auto &list = openEntry<voice_live::DialogAdminListView>("the admin list");
    list.openPicker();
    auto &picker = openEntry<voice_live::DialogAdminAddView>("the admin picker");
    for (const Json &index : command.value("indexes", Json::array()))
        picker.tapSeat(index.get<int>());
    const QStringList picks = picker.picks();
    if (command.value("save", false))
        picker.save();
    co_return Json{{"picks", ids(picks)}, {"meeting", meetingState()}};
});

DRIVER_COMMAND("meetingOpen", [](Json command, DriverContext &) -> QCoro::Task<Json> {
    const QString code = driver_commands::text(command, "code");
    const QString start = app_clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const BaseResponse opened = co_await voice_live::ApiVoiceLive::instance().openLive(
        2, code, 2, start, driver_commands::integer(command, "minutes", 60));
    const auto entity = opened.read<voice_live::OpenLiveEntity>(ReadMode::strict, Decrypt::no);
    if (!opened.isSuccess() || !entity)
        throw std::runtime_error("the meeting was not opened: " + opened.getMsg().toStdString());
    const QString roomNo = entity->roomNo.value_or(QString());
    enter(true, roomNo, code, command.value("screen", false));
    co_return Json{{"roomNo", roomNo.toStdString()}};
});

DRIVER_COMMAND("meetingJoin", [](Json command, DriverContext &) -> QCoro::Task<Json> {
    const QString code = driver_commands::text(command, "code");
    const BaseResponse joined = co_await voice_live::ApiVoiceLive::instance().joinRoom(
        code, UserInfoVm::instance().currentUser().uid(), driver_commands::text(command, "password"));
    if (!joined.isSuccess())
        throw std::runtime_error("the meeting was not joined: " + joined.getMsg().toStdString());
    // "enter": false joins through the service only (a raw media room of "mediaJoin" may follow).
    if (command.value("enter", true))
        enter(false, QString(), code, command.value("screen", false));
    co_return Json::object();
});

DRIVER_COMMAND("meetingMic", [](Json, DriverContext &) -> QCoro::Task<Json> {
    co_await running().closeMic();
    co_return Json{{"meeting", meetingState()}};
});

DRIVER_COMMAND("meetingLeave", [](Json, DriverContext &) -> QCoro::Task<Json> {
    co_await running().leaveRoom();
    co_return Json{{"meeting", meetingState()}};
});

DRIVER_COMMAND("meetingEnd", [](Json, DriverContext &) -> QCoro::Task<Json> {
    co_await running().endLive();
    co_return Json{{"meeting", meetingState()}};
});

DRIVER_COMMAND("meetingSend", [](Json command, DriverContext &) -> QCoro::Task<Json> {
    co_await running().sendNoticeMessage(driver_commands::text(command, "content"),
                                         driver_commands::integer(command, "msgType", 13));
    co_return Json{{"meeting", meetingState()}};
});

DRIVER_COMMAND("meetingMinimize", [](Json, DriverContext &) -> QCoro::Task<Json> {
    voice_live::LiveAudioRoom &screen = topScreen();
    screen.openMorePanel();
    screen.chooseMinimize();
    co_return Json{{"meeting", meetingState()}};
});

DRIVER_COMMAND("meetingRestore", [](Json, DriverContext &) -> QCoro::Task<Json> {
    FloatingRoomWindow *window = voice_live::LiveAudioRoom::floatingWindow();
    if (!window)
        throw std::runtime_error("no floating meeting window");
    emit window->clicked();
    co_return Json{{"meeting", meetingState()}};
});

DRIVER_COMMAND("meetingLeaveDialog", [](Json command, DriverContext &) -> QCoro::Task<Json> {
    voice_live::LiveAudioRoom &screen = topScreen();
    screen.showLeaveDialog();
    Navigator *window = Navigator::root();
    auto *dialog = window ? qobject_cast<ConfirmDialog *>(window->topWidget()) : nullptr;
    if (!dialog)
        throw std::runtime_error("the leave dialog did not open");
    const std::string message = dialog->messageLabel()->text().toStdString();
    (command.value("confirm", false) ? dialog->confirmButton() : dialog->cancelButton())->click();
    co_return Json{{"message", message}};
});

static const driver_commands::Registration kState([](Json &state, const QString &, DriverContext &) {
    state["meeting"] = meetingState();
});

} // namespace driver_meeting_commands
