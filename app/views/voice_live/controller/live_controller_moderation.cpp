// The managers' operations on people and on the room's settings. The service decides whether the caller may
// do them (owner or admin, owner alone for the settings); the room hears of a change only once it agreed,
// and every receiver checks again that the sender is a manager.
#include "app/views/voice_live/controller/live_controller.h"

#include <QPointer>

#include "app/provider/user_info_vm.h"
#include "app/utils/detached_task.h"
#include "app/utils/utils.h"
#include "app/views/voice_live/api_voice_live.h"

namespace voice_live {

QCoro::Task<void> LiveController::kickUser(QString userId)
{
    const QPointer<LiveController> self(this);
    const QString roomNo = currentRoomNo();
    const QString roomCode = currentRoomCode();
    auto asking = ApiVoiceLive::instance().kickUser(roomNo, roomCode, userId);
    const BaseResponse reply = co_await std::move(asking);
    if (!self || !live() || !reply.isSuccess())
        co_return;
    auto telling = sendNoticeMessage(userId, 5);
    co_await std::move(telling);
}

QCoro::Task<bool> LiveController::banUser(QString userId, std::int64_t type)
{
    const QPointer<LiveController> self(this);
    const QString roomNo = currentRoomNo();
    auto asking = ApiVoiceLive::instance().banUser(roomNo, type, userId);
    const BaseResponse reply = co_await std::move(asking);
    if (!self || !live() || !reply.isSuccess())
        co_return false;
    auto telling = sendNoticeMessage(userId, type != 0 ? 17 : 18);
    co_await std::move(telling);
    co_return true;
}

void LiveController::setRoomSwitchLocally(bool screenSpeech, std::int64_t value)
{
    if (!m_roomInfo)
        return;
    (screenSpeech ? m_roomInfo->screenSpeech : m_roomInfo->joinRoomNotice) = value;
    emit changed();
}

QCoro::Task<void> LiveController::roomSetting(RoomSettingsChange change)
{
    const QPointer<LiveController> self(this);
    const std::optional<QString> notice = change.roomNotice;
    auto asking = ApiVoiceLive::instance().setLiveRoom(m_roomNo, std::move(change));
    const BaseResponse reply = co_await std::move(asking);
    if (!self || !live() || !reply.isSuccess())
        co_return;
    startDetached(initRoomInfo(), "LiveController.initRoomInfo");
    if (Utils::isEmpty(notice)) {
        // Nothing to announce: everyone reloads the record.
        auto telling = sendNoticeMessage(QString(), 13);
        co_await std::move(telling);
        co_return;
    }
    const AuthedInfo &me = UserInfoVm::instance().currentUser();
    LiveChatEntity line;
    line.name = me.nickname.value_or(QString());
    line.content = *notice;
    line.userId = myId();
    line.msgType = 10;
    line.bubble = -1;
    m_chatList.push_back(std::move(line));
    emit changed();
    emit scrollToBottom();
    auto telling = sendNoticeMessage(*notice, 14);
    co_await std::move(telling);
}

} // namespace voice_live
