/*
 * Takes the user from a room card to the open room page as one coroutine: sign-in check, join,
 * token request, navigation. Each step runs only if the one before succeeded, and the widget it
 * started from is watched across the two waits.
 */
#include "app/views/live/live_entry.h"

#include <QPointer>
#include <QWidget>

#include "app/provider/user_info_vm.h"
#include "app/router/login_router.h"
#include "app/router/router_manager.h"
#include "app/utils/detached_task.h"
#include "app/views/live/api_live.h"
#include "app/views/live/entity/live_token_entity.h"
#include "app/views/live/live_room_page.h"

namespace live_entry {

// The record is taken by value because the coroutine outlives the call, and the list it came from
// may be replaced while a request is running.
QCoro::Task<void> enter(QWidget *context, live::LiveHomeListDetailEntity record)
{
    const bool hasShop = record.hasShop();
    const QPointer<QWidget> guard(context);
    if (!LoginRouter::ensureSignedIn(context))
        co_return;
    const QString code = record.liveRoomCode.value_or(QString());
    const QString no = record.liveRoomNo.value_or(QString());
    auto joining = ApiLive::enterLiveRoom(code, no);
    const BaseResponse joined = co_await std::move(joining);
    // The widget may have been destroyed during the wait, so from here on only the guard tells
    // whether it still exists; the raw pointer must not be used.
    if (!joined.isSuccess() || !guard)
        co_return;
    const AuthedInfo &me = UserInfoVm::instance().currentUser();
    auto asking = ApiLive::getToken(code, me.uid(), me.nickname.value_or(QString()));
    const BaseResponse token = co_await std::move(asking);
    if (!token.isSuccess() || !guard)
        co_return;
    auto *page = new LiveRoomPage(LiveTokenEntity::fromJson(token.data).token, no, code, hasShop);
    // Completes once the page is up, not when it closes.
    startDetached(RouterManager::navigateTo(guard.data(), page), "open a live room");
}

} // namespace live_entry
