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
//   {"cmd":"callStart","peer","name","mode","chanId"} places a call as the chat's call button does: the
//                                                  caller's call screen on the window (chanId made up unless
//                                                  given) -> {"chanId"}
//   {"cmd":"callAnswer"}                           the callee's answer control -> {"connected"}
//   {"cmd":"callFinish"}                           the hang-up control of the topmost call screen (the call
//                                                  view-model's when no screen shows it) -> {"duration"}: the
//                                                  call's seconds when it was hung up
//   {"cmd":"callMinimize"}                         the minimise control of the topmost call screen (the view-
//                                                  model's minimise when no screen shows the call)
//                                                  -> {"minimized"}
//   {"cmd":"callRestore"}                          a click on the floating call window -> {"minimized"}
//   {"cmd":"callDragWindow","x","y"}               drags the floating call window and drops its top-left
//                                                  corner at (x, y) -> {"x","y"}: where it is now
//   "state" answers "call": {"inProgress","room","checking","chanId","peer","screens" (call screens on the
//   navigator),"title","status" (of the topmost call screen),"connected","busy","idle","isCaller",
//   "duration" (seconds),"records" (the call records this client sent, newest first, each {"to","record"}),
//   "mediaAvailable" (a media room service that can connect is registered),"minimized","window" ({"x","y"} of
//   the floating call window and the size of the layer it lies on, null without one),"texts" and "controls"
//   (of the topmost call screen: the texts shown, and each control shown as {"name","text","enabled"})}

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

#include "app/api/api_login.h"
#include "app/components/floating_room_window.h"
#include "app/provider/user_info_vm.h"
#include "app/utils/app_state.h"
#include "app/utils/utils.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/message_help.h"
#include "app/views/meeting/call_entity.h"
#include "app/views/meeting/call_waiting_service.h"
#include "app/views/meeting/video_chat_view.h"
#include "app/views/meeting/video_chat_vm.h"
#include "engine/plugin_registrar.h"
#include "engine/services/media_room_service.h"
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
    // The room this command stands for holds its presence as a real room's controller does.
    static std::optional<RoomPresence> room;
    if (flag(command, "active"))
        room.emplace();
    else
        room.reset();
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

namespace {

// Everyone this client was in a call with, so the records stay readable once the call is over.
QStringList &callPeers()
{
    static QStringList peers;
    static const bool following = [] {
        QObject::connect(&VideoChatVM::instance(), &VideoChatVM::changed, [] {
            const QString peer = VideoChatVM::instance().peerId();
            if (!peer.isEmpty() && !callPeers().contains(peer))
                callPeers().append(peer);
        });
        return true;
    }();
    (void)following;
    return peers;
}

Json sentCallRecords()
{
    Json out = Json::array();
    const QString me = UserInfoVm::instance().currentUser().uid();
    for (const QString &peer : callPeers()) {
        const ChatVM::MessageList *list = ChatVM::instance().messageList(peer, 0);
        if (!list)
            continue;
        for (const ChatRecord &record : *list) {
            if (record.msgType != 13 || record.senderId != me)
                continue;
            const std::optional<Json> body = json_util::parse(record.text.value_or(QString()));
            out.push_back(Json{{"to", peer.toStdString()}, {"record", body.value_or(Json())}});
        }
    }
    return out;
}

bool mediaAvailable()
{
    PluginRegistrar *registrar = app_state::pluginRegistrar();
    const std::shared_ptr<MediaRoomService> service =
        registrar ? registrar->service<MediaRoomService>() : nullptr;
    return service && service->available();
}

VideoChatView *topCallScreen(DriverContext &c)
{
    VideoChatView *top = nullptr;
    for (QWidget *w : c.pages().widgets()) {
        if (auto *screen = qobject_cast<VideoChatView *>(w))
            top = screen;
    }
    return top;
}

} // namespace

DRIVER_COMMAND("callStart", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    VideoChatVM &vm = VideoChatVM::instance();
    if (vm.callInProgress() || vm.roomInProgress())
        throw std::runtime_error("the line is busy");
    callPeers();
    const AuthedInfo &me = UserInfoVm::instance().currentUser();
    CallEntity call;
    call.mode = integer(command, "mode", 2);
    call.fromUserId = me.uid();
    call.fromUserName = me.nickname.value_or(QString());
    call.toUserId = text(command, "peer");
    call.toUserName = text(command, "name");
    call.chanId = text(command, "chanId").isEmpty() ? Utils::uuid() : text(command, "chanId");
    Navigator &window = c.pages();
    auto *screen = new VideoChatView(call, true);
    window.pushPage(screen, Navigator::Transition::none);
    screen->followNavigator(&window);
    co_return Json{{"chanId", call.chanId->toStdString()}};
});

DRIVER_COMMAND("callAnswer", [](Json, DriverContext &) -> QCoro::Task<Json> {
    callPeers();
    auto answering = VideoChatVM::instance().answerCall();
    co_await std::move(answering);
    co_return Json{{"connected", VideoChatVM::instance().connected()}};
});

DRIVER_COMMAND("callFinish", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    VideoChatView *screen = Navigator::root() ? topCallScreen(c) : nullptr;
    const std::int64_t duration = VideoChatVM::instance().duration().count();
    auto finishing = screen ? screen->finishCall() : VideoChatVM::instance().finishCall();
    co_await std::move(finishing);
    co_return Json{{"duration", duration}};
});

DRIVER_COMMAND("callMinimize", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    if (VideoChatView *screen = Navigator::root() ? topCallScreen(c) : nullptr)
        screen->minimizeScreen();
    else
        VideoChatVM::instance().minimize();
    co_return Json{{"minimized", VideoChatVM::instance().minimized()}};
});

namespace {

FloatingRoomWindow &floatingWindow()
{
    FloatingRoomWindow *window = VideoChatVM::instance().floatingWindow();
    if (!window)
        throw std::runtime_error("no floating call window");
    return *window;
}

// A left-button event at `at` (in the window's own coordinates), delivered as the pointer would.
void sendMouse(QWidget &widget, QEvent::Type type, QPointF at)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget.mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

} // namespace

DRIVER_COMMAND("callRestore", [](Json, DriverContext &) -> QCoro::Task<Json> {
    FloatingRoomWindow &window = floatingWindow();
    const QPointF centre = QRectF(window.rect()).center();
    sendMouse(window, QEvent::MouseButtonPress, centre);
    sendMouse(window, QEvent::MouseButtonRelease, centre);
    co_return Json{{"minimized", VideoChatVM::instance().minimized()}};
});

DRIVER_COMMAND("callDragWindow", [](Json command, DriverContext &) -> QCoro::Task<Json> {
    FloatingRoomWindow &window = floatingWindow();
    const QPointF grab(FloatingRoomWindow::kSize / 2.0, FloatingRoomWindow::kSize / 2.0);
    const QPointF drop = QPointF(command.value("x", 0.0), command.value("y", 0.0)) + grab;
    sendMouse(window, QEvent::MouseButtonPress, grab);
    sendMouse(window, QEvent::MouseMove, window.mapFromParent(drop) + QPointF(0, 1));
    sendMouse(window, QEvent::MouseMove, window.mapFromParent(drop));
    sendMouse(window, QEvent::MouseButtonRelease, window.mapFromParent(drop));
    co_return Json{{"x", window.x()}, {"y", window.y()}};
});

DRIVER_COMMAND([](Json &state, const QString &, DriverContext &) {
    const VideoChatVM &vm = VideoChatVM::instance();
    Json call{{"inProgress", vm.callInProgress()},
              {"room", vm.roomInProgress()},
              {"checking", CallWaitingService::instance().isChecking()},
              {"chanId", vm.roomId().toStdString()},
              {"peer", vm.peerId().toStdString()},
              {"connected", vm.connected()},
              {"busy", vm.busy()},
              {"idle", vm.idle()},
              {"isCaller", vm.isCaller()},
              {"duration", std::int64_t(vm.duration().count())},
              {"records", sentCallRecords()},
              {"mediaAvailable", mediaAvailable()},
              {"minimized", vm.minimized()},
              {"window", nullptr},
              {"screens", 0}};
    if (const FloatingRoomWindow *window = vm.floatingWindow())
        call["window"] = Json{{"x", window->x()},
                              {"y", window->y()},
                              {"layerWidth", window->parentWidget()->width()},
                              {"layerHeight", window->parentWidget()->height()}};
    // Read only while the window exists: the state must not be what makes it.
    if (Navigator *window = Navigator::root()) {
        int screens = 0;
        for (QWidget *w : window->widgets()) {
            auto *screen = qobject_cast<VideoChatView *>(w);
            if (!screen)
                continue;
            ++screens;
            call["title"] = screen->nameLabel()->text().toStdString();
            call["status"] = screen->statusLabel()->text().toStdString();
            Json texts = Json::array();
            for (const QString &text : screen->visibleTexts())
                texts.push_back(text.toStdString());
            Json controls = Json::array();
            for (const VideoChatView::Control &control : screen->visibleControls())
                controls.push_back(Json{{"name", control.name.toStdString()},
                                        {"text", control.text.toStdString()},
                                        {"enabled", control.enabled}});
            call["texts"] = texts;
            call["controls"] = controls;
        }
        call["screens"] = screens;
    }
    state["call"] = call;
});

} // namespace driver_call_commands
