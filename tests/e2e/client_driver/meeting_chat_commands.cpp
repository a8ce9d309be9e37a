// The driver's commands for the meeting room's chat, on the running meeting (the lines are in the state's
// "meeting"."chat"):
//
//   {"cmd":"meetingChatOpen","emoji"}   the input pill (or, with "emoji": true, the emoji picture) with its
//                                        gates -> {"opened", "toast" (the refusal, else null)}
//   {"cmd":"meetingChatSend","content"} sends a text line as the input sheet does
//   {"cmd":"meetingChatPicture","path"} uploads the picture at `path` and sends it as a picture line
//                                        -> {"url"}

#include "app/api/api_chat.h"
#include "app/views/voice_live/controller/live_controller.h"
#include "tests/e2e/client_driver/driver_commands.h"

namespace driver_meeting_chat_commands {

using voice_live::LiveController;

namespace {

LiveController &runningMeeting()
{
    LiveController *c = LiveController::instance();
    if (!c)
        throw std::runtime_error("no meeting runs");
    return *c;
}

} // namespace

DRIVER_COMMAND("meetingChatOpen", [](Json command, DriverContext &) -> QCoro::Task<Json> {
    LiveController &c = runningMeeting();
    QString toast;
    const QMetaObject::Connection seen =
        QObject::connect(&c, &LiveController::toastShown, [&toast](const QString &text) { toast = text; });
    const bool opened = c.openChatInput(command.value("emoji", false));
    QObject::disconnect(seen);
    co_return Json{{"opened", opened}, {"toast", toast.isEmpty() ? Json() : Json(toast.toStdString())}};
});

DRIVER_COMMAND("meetingChatSend", [](Json command, DriverContext &) -> QCoro::Task<Json> {
    co_await runningMeeting().sendChatMessage(driver_commands::text(command, "content"));
    co_return Json::object();
});

DRIVER_COMMAND("meetingChatPicture", [](Json command, DriverContext &) -> QCoro::Task<Json> {
    const BaseResponse uploaded =
        co_await ApiChat::instance().uploadChatImage(driver_commands::text(command, "path"));
    if (!uploaded.isSuccess())
        throw std::runtime_error("the picture was not uploaded: " + uploaded.getMsg().toStdString());
    const QString url = uploaded.getData();
    co_await runningMeeting().sendChatImageMessage(url);
    co_return Json{{"url", url.toStdString()}};
});

} // namespace driver_meeting_chat_commands
