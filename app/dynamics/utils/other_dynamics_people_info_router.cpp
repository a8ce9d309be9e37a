/*
 * Opens meetings, person pages and the search from a given widget. For a meeting, control runs
 * from goToLiveRoom through its gates to goToLiveRoom2, which asks the service, and on a password
 * request to a dialog whose answer goes to joinWithRoomPassword. The widget may be destroyed
 * during an await, so each coroutine holds it in a QPointer and tests that before opening
 * anything. Pages are built only after the checks that can stop the flow.
 */
#include "app/dynamics/utils/other_dynamics_people_info_router.h"

#include <QPointer>
#include <QWidget>

#include "app/dynamics/api_dynamics.h"
#include "app/dynamics/entity/dynamics_user_home_info.h"
#include "app/dynamics/views/dynamics_search.h"
#include "app/dynamics/views/other_dynamics_people_info.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/text_toast.h"
#include "app/views/meeting/dialog_input_room_lock_view.h"
#include "app/views/meeting/video_chat_vm.h"
#include "app/views/my/set/youth_mode_service.h"
#include "app/views/voice_live/api_voice_live.h"
#include "app/views/voice_live/view/live_audio_room.h"
#include "l10n/s.h"

namespace {

// Without a signed-in user the id travels as null.
QString joiningUserId()
{
    const QString uid = UserInfoVm::instance().currentUser().uid();
    // An empty QString need not be null, and Qt tells the two apart, so an empty id is replaced by
    // a null one.
    return uid.isEmpty() ? QString() : uid;
}

// A null text would travel as JSON null; the password the user gave (even none) travels as text.
QString passwordText(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

void openGuestRoom(QWidget *context, const QString &roomCode)
{
    startDetached(
        RouterManager::navigateTo(context, new voice_live::LiveAudioRoom(false, std::nullopt, roomCode)),
        "goToLiveRoom2: room");
}

// Parameters are taken by value because the coroutine can outlive the dialog callback that starts
// it, where the typed text is only a reference. A second refusal, even another password request,
// ends here without a new dialog.
QCoro::Task<void> joinWithRoomPassword(QPointer<QWidget> context, QString roomCode, QString password)
{
    const BaseResponse second = co_await voice_live::ApiVoiceLive::instance().joinRoom(
        roomCode, joiningUserId(), passwordText(password));
    if (second.isSuccess() && context)
        openGuestRoom(context, roomCode);
}

} // namespace

QCoro::Task<void> OtherDynamicsPeopleInfoRouter::goToLiveRoom(QWidget *context, QString roomCode,
                                                              QString password)
{
    const QPointer<QWidget> guard(context);
    const bool allowed =
        co_await YouthModeService::instance().allowFeature(context, S::current()->youth_feature_live());
    if (!allowed || !guard)
        co_return;
    // Tested after the await, so a room entered while the youth-mode gate was pending is noticed.
    // goToLiveRoom2 repeats neither this test nor the gate, so calling it directly goes without
    // both.
    if (VideoChatVM::instance().roomInProgress()) {
        TextToast::show(guard, S::current()->meeting_in_room_already());
        co_return;
    }
    startDetached(goToLiveRoom2(guard, roomCode, password), "goToLiveRoom2");
}

QCoro::Task<void> OtherDynamicsPeopleInfoRouter::goToLiveRoom2(QWidget *context, QString roomCode,
                                                               QString password)
{
    const QPointer<QWidget> guard(context);
    const BaseResponse first = co_await voice_live::ApiVoiceLive::instance().joinRoom(
        roomCode, joiningUserId(), passwordText(password));
    if (!guard)
        co_return;
    if (first.isSuccess()) {
        openGuestRoom(guard, roomCode);
        co_return;
    }
    // Only status 41012 goes on to the dialog; any other failure ends the attempt.
    if (first.status != kPasswordNeeded)
        co_return;
    // The dialog is not awaited, so its callback can run after this coroutine has finished and
    // needs its own copies of the guard and the room code.
    auto *dialog = new DialogInputRoomLockView([guard, roomCode](const QString &typed) {
        startDetached(joinWithRoomPassword(guard, roomCode, typed), "goToLiveRoom2: password");
    });
    NavigatorDialogOptions options;
    options.useRootNavigator = true;
    startDetached(Navigator::showDialog(guard, dialog, options), "goToLiveRoom2: password dialog");
}

QCoro::Task<void> OtherDynamicsPeopleInfoRouter::goToInfo(QWidget *context, QString userId)
{
    QPointer<QWidget> guard(context);
    const BaseResponse response = co_await ApiDynamics::instance().getUserHomePage(userId);
    if (!guard)
        co_return;
    const auto counters = response.read<DynamicsUserHomeInfo>(ReadMode::strict, Decrypt::no);
    if (!counters)
        co_return;
    RouterManager::open(guard, new OtherDynamicsPeopleInfo(userId, *counters));
}

void OtherDynamicsPeopleInfoRouter::openSearch(QWidget *context, int kind, const QString &userId)
{
    startDetached(RouterManager::navigateTo(context, new DynamicsSearch(kind, userId)), "people: search");
}
