#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>

#include "app/http/base_response.h"

// The client of the live service. It holds no state; the signed-in user's id (JSON null without a user
// record) and phone are read when a request is built. Every operation is one row: the params in the order
// the service reads them, in the "newData" envelope unless said otherwise. None throws, retries or reads
// the reply: every outcome is the pipeline's BaseResponse as it came, its data as a rule ciphertext.
class ApiLive {
public:
    ApiLive() = delete;

    static constexpr std::int64_t kHomePageSize = 10;
    static constexpr std::int64_t kAudiencePageSize = 20;
    static constexpr std::int64_t kGiftPageSize = 100;

    // A page of 10 live rooms: the living list for a user with a phone, else the not-living one. A null
    // `keyword` is sent as JSON null.
    static QCoro::Task<BaseResponse> getHomeLiveList(std::int64_t pageNo, QString keyword = QString());
    // Joins the room as the signed-in user.
    static QCoro::Task<BaseResponse> enterLiveRoom(QString liveRoomCode, QString liveRoomNo);
    // The room's media access token {roomName, userId, userName} (plain query); the reply data's "token",
    // not enciphered.
    static QCoro::Task<BaseResponse> getToken(QString roomName, QString userId, QString userName);
    // The room's settings as the signed-in user sees them (a LiveSetEntity).
    static QCoro::Task<BaseResponse> getLiveRoomSetting(QString liveRoomNo, QString liveRoomCode);
    // The room record (a LiveHomeListDetailEntity).
    static QCoro::Task<BaseResponse> getLiveRoomInfo(QString liveRoomCode, QString liveRoomNo);
    static QCoro::Task<BaseResponse> leaveLiveRoom(QString liveRoomCode, QString liveRoomNo);
    // Ends the live after `liveDuration` seconds; the data is the summary (a LiveHomeListDetailEntity).
    static QCoro::Task<BaseResponse> stopLive(QString liveRoomCode, QString liveRoomNo,
                                              std::int64_t liveDuration);
    // Removes `userId` from the room.
    static QCoro::Task<BaseResponse> kickUser(QString liveRoomCode, QString liveRoomNo, QString userId);
    // `banSpeechType` 1 ten minutes, 2 one hour, 3 two hours, 4 without end, 0 lifts the ban. The service
    // takes no room number here.
    static QCoro::Task<BaseResponse> banUser(QString liveRoomCode, std::int64_t banSpeechType,
                                             QString userId);
    // Follows or unfollows the streamer `userId`.
    static QCoro::Task<BaseResponse> liveRoomAttention(QString liveRoomCode, QString liveRoomNo,
                                                       QString userId);
    // Reports the likes gathered since the last report; silent (no toast, no overlay).
    static QCoro::Task<BaseResponse> liveRoomFavorite(QString liveRoomCode, QString liveRoomNo,
                                                      std::int64_t likeCount);
    // A page of 20 of the audience (an AudienceListEntity).
    static QCoro::Task<BaseResponse> liveRoomUserList(QString liveRoomCode, QString liveRoomNo,
                                                      std::int64_t pageNo);
    // The first 100 gifts of the catalogue (a GiftListEntity).
    static QCoro::Task<BaseResponse> getLiveGiftList();
    // The coin balance: the data is the ciphertext of its text. Silent.
    static QCoro::Task<BaseResponse> getBalance();
    // Paying is for the phone app: sends nothing and answers DesktopPayment::blockedResponse().
    static QCoro::Task<BaseResponse> sendLiveGift(QString giftCode, QString giftType, QString liveRoomNo,
                                                  QString liveRoomCode);
};
