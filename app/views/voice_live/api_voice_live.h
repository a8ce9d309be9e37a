#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>

#include "app/http/base_response.h"

namespace voice_live {

// What a room-settings change sends besides the meeting number: only the values that are given.
struct RoomSettingsChange {
    std::optional<QString> roomPassword;
    std::optional<QString> roomType; // the decimal text of the chosen type's id
    std::optional<QString> backgroundImage;
    std::optional<std::int64_t> screenSpeech;   // 1 chat screen on, 2 off
    std::optional<std::int64_t> joinRoomNotice; // 1 entrances announced, 2 not
    std::optional<QString> roomName;
    std::optional<QString> roomNotice;
    std::optional<std::int64_t> roomLock; // 1 with password, 2 without
};

// The client of the meeting-room endpoints. It holds no state; the signed-in user's id, nickname and sex
// are read when a request is built. Parameters travel plain (query for GET, JSON body for POST); a null
// text argument travels as JSON null unless said otherwise. None of the operations throws, retries or reads
// the reply: every outcome is the pipeline's BaseResponse as it came.
class ApiVoiceLive {
public:
    static ApiVoiceLive &instance();

    // `meetingType` 2 quick, 1 scheduled; `roomLock` 1 with password, 2 without. The room is named after
    // the signed-in user; a null `roomPassword` is not sent.
    QCoro::Task<BaseResponse> openLive(std::int64_t meetingType, QString roomCode, std::int64_t roomLock,
                                       QString startTime, std::int64_t maxDuration,
                                       QString roomPassword = QString());
    // A null `userId` is sent as ""; an empty `keyword` or `startTime` is not sent. No toast, no overlay.
    QCoro::Task<BaseResponse> getRoomList(std::int64_t pageNo, std::int64_t pageSize, QString userId,
                                          QString keyword = QString(), QString startTime = QString());
    // Status 41012: the room needs its password. A null `roomPassword` is sent as JSON null.
    QCoro::Task<BaseResponse> joinRoom(QString roomCode, QString userId, QString roomPassword = QString());
    // The room record (no overlay).
    QCoro::Task<BaseResponse> getLiveRoomDetail(QString roomCode);
    // The media-room access token of the room, for the signed-in user named "<nickname>_<sex>".
    QCoro::Task<BaseResponse> getToken(QString roomCode);
    QCoro::Task<BaseResponse> leaveRoom(QString roomNo, QString roomCode);
    // `quiet`: neither the loading overlay nor the toast of a refusal.
    QCoro::Task<BaseResponse> stopLive(QString roomNo, QString roomCode, bool quiet = false);
    // `isUpSeat` 1 take, 2 leave, 3 move; `proactive` 2 when accepting an invitation, else 1.
    QCoro::Task<BaseResponse> setLiveUserSeat(QString roomNo, QString roomCode, QString userId,
                                              std::int64_t isUpSeat, QString roomSeat,
                                              std::int64_t proactive);
    // `isUpSeat` 1 mute, 2 unmute.
    QCoro::Task<BaseResponse> setLiveUserSeatMute(QString roomNo, QString roomCode, std::int64_t isUpSeat,
                                                  QString roomSeat);
    // `isUpSeat` 1 lock, 2 unlock.
    QCoro::Task<BaseResponse> setLiveUserSeatLock(QString roomNo, QString roomCode, std::int64_t isUpSeat,
                                                  QString roomSeat);
    QCoro::Task<BaseResponse> kickUser(QString roomNo, QString roomCode, QString userId);
    // `banSpeechType` 1 ten minutes, 2 one hour, 3 two hours, 4 without end, 0 lifts the ban.
    QCoro::Task<BaseResponse> banUser(QString roomNo, std::int64_t banSpeechType, QString userId);
    // Comma-joined ids; a null list is not sent.
    QCoro::Task<BaseResponse> addOrRemoveLiveAdmin(QString roomNo, QString adminUserIds,
                                                   QString noAdminUserIds = QString());
    QCoro::Task<BaseResponse> getLiveAdminList(QString roomNo);
    // The same without toast or overlay, for a running room that checks who may moderate it.
    QCoro::Task<BaseResponse> getLiveAdminListQuietly(QString roomNo);
    // One page of 20 of the room's audience.
    QCoro::Task<BaseResponse> getLiveRoomUserCount(QString roomNo, QString roomCode, std::int64_t pageNo);
    // A person's room profile (no toast, no overlay).
    QCoro::Task<BaseResponse> getLiveRoomInfo(QString userId);
    QCoro::Task<BaseResponse> setLiveRoom(QString roomNo, RoomSettingsChange change);
    // The room types (no toast, no overlay).
    QCoro::Task<BaseResponse> getCategoryList();
    // The first 100 room backgrounds (no toast, no overlay).
    QCoro::Task<BaseResponse> getLiveRoomBackgroundList();
    // Whether a chat text may be sent (no overlay; a refusal toasts the service's reason).
    QCoro::Task<BaseResponse> checkMessageSafe(QString content);

    // The chat-ban path has no "io-live/" in front, unlike every other room path: the service's contract.
    static constexpr char kBanSpeechPath[] = "api/voice/chat/room/banSpeech";

private:
    ApiVoiceLive() = default;
};

} // namespace voice_live
