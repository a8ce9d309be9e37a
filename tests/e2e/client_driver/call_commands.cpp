// The driver's commands for one-to-one calls: placing the invitation as a caller does (the waiting record,
// then the frame), the checks the app runs at sign-in, a room that keeps the line busy, and what the call
// screen shows.
//
//   {"cmd":"mountWindow"}                          the window's root navigator exists from now on (an
//                                                  incoming call needs one to open its screen)
//   {"cmd":"callInvite","to","toName","mode","chanId","fromUserId","fromUserName","record"}
//                                                  keeps the waiting record (unless "record" is false) and
//                                                  sends the invitation; the caller is the signed-in user
//                                                  unless "fromUserId" / "fromUserName" name another
//                                                  -> {"written"}
//   {"cmd":"loginCallCheck"}                       what the login flow runs once the home page is up: the
//                                                  latest-waiting-call check
//   {"cmd":"room","active"}                        a meeting or live room opens or closes
//   {"cmd":"shotCall","path"}                      shows the window and saves the top page as a PNG
//   "state" answers "call": {"inProgress","room","checking","chanId","peer","screens" (call screens on the
//   navigator),"title","status" (of the topmost call screen)}

#include <QLabel>

#include "app/api/api_login.h"
#include "app/components/f_nav_bar.h"
#include "app/provider/user_info_vm.h"
#include "app/views/chat/message_help.h"
#include "app/views/meeting/call_entity.h"
#include "app/views/meeting/call_waiting_service.h"
#include "app/views/meeting/video_chat_view.h"
#include "app/views/meeting/video_chat_vm.h"
#include "tests/e2e/client_driver/driver_commands.h"

namespace driver_call_commands {

using namespace driver_commands;

DRIVER_COMMAND("mountWindow", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    c.pages();
    co_return Json::object();
});

DRIVER_COMMAND("callInvite", [](Json command, DriverContext &) -> QCoro::Task<Json> {
    const AuthedInfo &me = UserInfoVm::instance().currentUser();
    CallEntity call;
    call.mode = integer(command, "mode", 2);
    call.fromUserId = text(command, "fromUserId").isEmpty() ? me.uid() : text(command, "fromUserId");
    call.fromUserName = text(command, "fromUserName").isEmpty() ? me.nickname.value_or(QString())
                                                                : text(command, "fromUserName");
    call.toUserId = text(command, "to");
    call.toUserName = text(command, "toName");
    call.chanId = text(command, "chanId");
    if (flag(command, "record", true)) {
        auto creating = CallWaitingService::instance().create(call);
        co_await std::move(creating);
    }
    co_return Json{{"written", MessageHelp::sendCallMessage(text(command, "to"), call.toJsonText())}};
});

DRIVER_COMMAND("loginCallCheck", [](Json, DriverContext &) -> QCoro::Task<Json> {
    auto checking = ApiLogin::waitingCallOpener()();
    co_await std::move(checking);
    co_return Json::object();
});

DRIVER_COMMAND("room", [](Json command, DriverContext &) -> QCoro::Task<Json> {
    VideoChatVM::instance().setRoomInProgress(flag(command, "active"));
    co_return Json::object();
});

DRIVER_COMMAND("shotCall", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    Navigator &window = c.pages();
    window.show();
    QWidget *top = window.topPage();
    if (!top)
        throw std::runtime_error("nothing is open");
    co_return Json{{"saved", top->grab().save(text(command, "path"), "PNG")}};
});

DRIVER_COMMAND([](Json &state, const QString &, DriverContext &) {
    const VideoChatVM &vm = VideoChatVM::instance();
    Json call{{"inProgress", vm.callInProgress()},
              {"room", vm.roomInProgress()},
              {"checking", CallWaitingService::instance().isChecking()},
              {"chanId", vm.roomId().toStdString()},
              {"peer", vm.peerId().toStdString()},
              {"screens", 0}};
    // Read only while the window exists: the state must not be what makes it.
    if (Navigator *window = Navigator::root()) {
        int screens = 0;
        for (QWidget *w : window->widgets()) {
            auto *screen = qobject_cast<VideoChatView *>(w);
            if (!screen)
                continue;
            ++screens;
            call["title"] = screen->navBar()->title().toStdString();
            call["status"] = screen->statusLabel()->text().toStdString();
        }
        call["screens"] = screens;
    }
    state["call"] = call;
});

} // namespace driver_call_commands
