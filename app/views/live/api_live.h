#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include "app/http/base_response.h"

// The live-room calls of the chat's live card.
class ApiLive {
public:
    ApiLive() = delete;

    // Joins the room {liveRoomCode, liveRoomNo, userId} (encrypted envelope, error toast, loading overlay).
    static QCoro::Task<BaseResponse> enterLiveRoom(QString liveRoomCode, QString liveRoomNo);
    // The room access token {roomName, userId, userName} (plain query, error toast, loading overlay); the
    // reply data's "token".
    static QCoro::Task<BaseResponse> getToken(QString roomName, QString userId, QString userName);
};
