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
//
// "state" answers "meeting": {"running" (a meeting controller runs), "ready", "owner", "audience" [userId],
// "inRoom" (the record's owner presence: 1 in, 2 away; null without a record), "status" (the record's),
// "micOn", "micPublished" (this client's microphone track is published), "countdown", "ownerSpeaking",
// "speaking" [userIds of speaking seats], "speakingSeen" [every identity ever marked speaking, the owner's
// included], "toasts" [what the meeting controllers toasted, in order], "rooms" (controllers made so far),
// "chat" [{name, content, userId, msgType}] (the room's chat lines), "banned"}.

#include "app/provider/user_info_vm.h"
#include "app/utils/app_clock.h"
#include "app/views/voice_live/api_voice_live.h"
#include "app/views/voice_live/controller/live_controller.h"
#include "app/views/voice_live/entity/open_live_entity.h"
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

// The controller this client's meeting runs on, followed from its making.
LiveController &enter(bool isOwner, const QString &roomNo, const QString &code)
{
    if (LiveController::instance())
        throw std::runtime_error("a meeting runs already");
    LiveController &c = LiveController::obtain();
    ++log().rooms;
    QObject::connect(&c, &LiveController::toastShown, &c,
                     [](const QString &text) { log().toasts.push_back(text.toStdString()); });
    QObject::connect(&c, &LiveController::changed, &c, [&c] { seeSpeakers(c); });
    c.attachScreen(nullptr, isOwner, roomNo, code);
    return c;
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
    return out;
}

} // namespace

DRIVER_COMMAND("meetingOpen", [](Json command, DriverContext &) -> QCoro::Task<Json> {
    const QString code = driver_commands::text(command, "code");
    const QString start = app_clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const BaseResponse opened = co_await voice_live::ApiVoiceLive::instance().openLive(
        2, code, 2, start, driver_commands::integer(command, "minutes", 60));
    const auto entity = opened.read<voice_live::OpenLiveEntity>(ReadMode::strict, Decrypt::no);
    if (!opened.isSuccess() || !entity)
        throw std::runtime_error("the meeting was not opened: " + opened.getMsg().toStdString());
    const QString roomNo = entity->roomNo.value_or(QString());
    enter(true, roomNo, code);
    co_return Json{{"roomNo", roomNo.toStdString()}};
});

DRIVER_COMMAND("meetingJoin", [](Json command, DriverContext &) -> QCoro::Task<Json> {
    const QString code = driver_commands::text(command, "code");
    const BaseResponse joined = co_await voice_live::ApiVoiceLive::instance().joinRoom(
        code, UserInfoVm::instance().currentUser().uid());
    if (!joined.isSuccess())
        throw std::runtime_error("the meeting was not joined: " + joined.getMsg().toStdString());
    enter(false, QString(), code);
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

static const driver_commands::Registration kState([](Json &state, const QString &, DriverContext &) {
    state["meeting"] = meetingState();
});

} // namespace driver_meeting_commands
