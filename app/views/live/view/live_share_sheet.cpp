/*
 * Turns a tap on a friend into a chat message whose body is the room's record as JSON text. The
 * tap handler starts a detached coroutine and closes the sheet straight away, so the sheet, the
 * controller and the send may end in any order. Both objects are therefore held through QPointer
 * and tested again after the send has been awaited.
 */
#include "app/views/live/view/live_share_sheet.h"

#include "app/utils/detached_task.h"
#include "app/utils/json_util.h"
#include "app/views/chat/message_help.h"
#include "app/views/live/controller/live_controller.h"
#include "l10n/s.h"

namespace live {

QCoro::Task<bool> liveRoomShare(QPointer<LiveController> controller, QString uid, QString nickname)
{
    if (!controller || !controller->liveInfo() || uid.isEmpty())
        co_return false;
    const QString card = json_util::dump(controller->liveInfo()->toJson());
    auto sending = MessageHelp::sendMessage(uid, nickname, card, DialogShareLiveView::kLiveCardType);
    const bool sent = co_await std::move(sending);
    // The visit may have ended during the send; the result is still returned, only the toast is
    // dropped.
    if (sent && controller)
        controller->showToast(S::current()->contact_group_operate_success());
    co_return sent;
}

DialogShareLiveView::DialogShareLiveView(LiveController *controller, QWidget *parent)
    : FriendShareSheet(kHeight, QStringLiteral("shareLive"), parent), m_controller(controller)
{
    setObjectName(QStringLiteral("liveShareSheet"));
}

void DialogShareLiveView::friendTapped(int index)
{
    // The sheet goes at once; the share runs on without it.
    startDetached(
        [](QPointer<LiveController> c, QString uid, QString nickname,
           QPointer<DialogShareLiveView> sheet) -> QCoro::Task<void> {
            // The lambda captures nothing because its closure is a temporary: parameters are
            // copied into the coroutine frame and survive suspension, captures would not.
            auto sharing = liveRoomShare(c, uid, nickname);
            const bool sent = co_await std::move(sharing);
            if (sheet)
                emit sheet->shareFinished(sent);
        }(m_controller, uidOf(index), nicknameOf(index), QPointer<DialogShareLiveView>(this)),
        "live::DialogShareLiveView.share");
    closeSheet();
}

} // namespace live
