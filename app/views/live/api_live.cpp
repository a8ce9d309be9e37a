/*
 * Turns live-room operations into requests to the io-live endpoints. Each method except
 * sendLiveGift passes a Json object of parameters to api_call::call and returns its task, so the
 * parameters are built before the method returns. The ApiEndpoint constants decide the HTTP
 * method, how the parameters travel and whether a toast or overlay appears. The helper room
 * supplies the code and number that identify a room, and the current user is read from UserInfoVm
 * at each call that needs it.
 */
#include "app/views/live/api_live.h"

#include "app/desktop/desktop_payment.h"
#include "app/http/api_call.h"
#include "app/provider/user_info_vm.h"

namespace {

using Method = ApiEndpoint::Method;
using Body = ApiEndpoint::Body;

// path, method, how the params travel, error toast, loading overlay.
constexpr ApiEndpoint kLivingList{"io-live/api/live/queryLivingList", Method::post, Body::envelope, true,
                                  true};
// Used instead of kLivingList when the user has no phone number on record; the parameters are the
// same.
constexpr ApiEndpoint kUnLivingList{"io-live/api/live/queryUnLivingList", Method::post, Body::envelope, true,
                                    true};
constexpr ApiEndpoint kJoinRoom{"io-live/api/live/join/room", Method::post, Body::envelope, true, true};
// The token and balance requests are the two GETs here, and their parameters travel plain rather
// than in the envelope.
constexpr ApiEndpoint kToken{"io-live/api/live/token", Method::get, Body::plain, true, true};
constexpr ApiEndpoint kSetting{"io-live/api/live/set/query/function", Method::post, Body::envelope, true,
                               true};
constexpr ApiEndpoint kInfo{"io-live/api/live/info", Method::post, Body::envelope, true, true};
constexpr ApiEndpoint kLeave{"io-live/api/live/leave/room", Method::post, Body::envelope, true, true};
constexpr ApiEndpoint kClose{"io-live/api/live/close/broadcasting", Method::post, Body::envelope, true, true};
constexpr ApiEndpoint kKick{"io-live/api/live/set/kicOut", Method::post, Body::envelope, true, true};
constexpr ApiEndpoint kBan{"io-live/api/live/set/banSpeech", Method::post, Body::envelope, true, true};
constexpr ApiEndpoint kFollow{"io-live/api/live/follow/user", Method::post, Body::envelope, true, true};
// Both flags are off: a like neither brings up the loading overlay nor shows a toast when it
// fails.
constexpr ApiEndpoint kLike{"io-live/api/live/like", Method::post, Body::envelope, false, false};
constexpr ApiEndpoint kAudience{"io-live/api/live/queryAudienceList", Method::post, Body::envelope, true,
                                true};
constexpr ApiEndpoint kGifts{"io-live/api/live/gift/list", Method::post, Body::envelope, true, true};
constexpr ApiEndpoint kBalance{"io-live/api/live/user/account", Method::get, Body::plain, false, false};

// A null QString becomes JSON null, while an empty one stays an empty string, so "not given" and
// "blank" remain distinct in the request.
Json textOrNull(const QString &value)
{
    return value.isNull() ? Json(nullptr) : Json(value);
}

// My user id, JSON null when there is no user record.
Json myId()
{
    const auto &uid = UserInfoVm::instance().currentUser().user_uid;
    return uid ? Json(*uid) : Json(nullptr);
}

// Both keys are present even when their values are null. The code comes first and the number
// second; both are QStrings, so the compiler does not catch a swap.
Json room(const QString &liveRoomCode, const QString &liveRoomNo)
{
    Json p = Json::object();
    p["liveRoomCode"] = textOrNull(liveRoomCode);
    p["liveRoomNo"] = textOrNull(liveRoomNo);
    return p;
}

} // namespace

QCoro::Task<BaseResponse> ApiLive::getHomeLiveList(std::int64_t pageNo, QString keyword)
{
    const auto &phone = UserInfoVm::instance().currentUser().phone;
    // A missing and an empty phone number count alike, and both select kUnLivingList.
    const bool hasPhone = phone && !phone->isEmpty();
    Json p = Json::object();
    p["pageNo"] = pageNo;
    p["pageSize"] = kHomePageSize;
    p["keyword"] = textOrNull(keyword);
    return api_call::call(hasPhone ? kLivingList : kUnLivingList, p);
}

QCoro::Task<BaseResponse> ApiLive::enterLiveRoom(QString liveRoomCode, QString liveRoomNo)
{
    Json p = room(liveRoomCode, liveRoomNo);
    p["userId"] = myId();
    return api_call::call(kJoinRoom, p);
}

QCoro::Task<BaseResponse> ApiLive::getToken(QString roomName, QString userId, QString userName)
{
    // These strings go in directly, without the textOrNull step that the room methods use.
    Json p = Json::object();
    p["roomName"] = roomName;
    p["userId"] = userId;
    p["userName"] = userName;
    return api_call::call(kToken, p);
}

// The number comes first in this signature, the reverse of getLiveRoomInfo, and the two are put
// back in order for room.
QCoro::Task<BaseResponse> ApiLive::getLiveRoomSetting(QString liveRoomNo, QString liveRoomCode)
{
    return api_call::call(kSetting, room(liveRoomCode, liveRoomNo));
}

QCoro::Task<BaseResponse> ApiLive::getLiveRoomInfo(QString liveRoomCode, QString liveRoomNo)
{
    return api_call::call(kInfo, room(liveRoomCode, liveRoomNo));
}

QCoro::Task<BaseResponse> ApiLive::leaveLiveRoom(QString liveRoomCode, QString liveRoomNo)
{
    Json p = room(liveRoomCode, liveRoomNo);
    p["userId"] = myId();
    return api_call::call(kLeave, p);
}

QCoro::Task<BaseResponse> ApiLive::stopLive(QString liveRoomCode, QString liveRoomNo,
                                            std::int64_t liveDuration)
{
    Json p = room(liveRoomCode, liveRoomNo);
    p["liveDuration"] = liveDuration;
    p["userId"] = myId();
    return api_call::call(kClose, p);
}

QCoro::Task<BaseResponse> ApiLive::kickUser(QString liveRoomCode, QString liveRoomNo, QString userId)
{
    Json p = room(liveRoomCode, liveRoomNo);
    // The id of the person removed, not myId() as in leaveLiveRoom and stopLive.
    p["userId"] = textOrNull(userId);
    return api_call::call(kKick, p);
}

QCoro::Task<BaseResponse> ApiLive::banUser(QString liveRoomCode, std::int64_t banSpeechType, QString userId)
{
    // Built by hand instead of through room, because this request carries the room code without a
    // room number.
    Json p = Json::object();
    p["liveRoomCode"] = textOrNull(liveRoomCode);
    p["banSpeechType"] = banSpeechType;
    p["userId"] = textOrNull(userId);
    return api_call::call(kBan, p);
}

QCoro::Task<BaseResponse> ApiLive::liveRoomAttention(QString liveRoomCode, QString liveRoomNo, QString userId)
{
    Json p = room(liveRoomCode, liveRoomNo);
    p["userId"] = textOrNull(userId);
    return api_call::call(kFollow, p);
}

QCoro::Task<BaseResponse> ApiLive::liveRoomFavorite(QString liveRoomCode, QString liveRoomNo,
                                                    std::int64_t likeCount)
{
    Json p = room(liveRoomCode, liveRoomNo);
    p["likeCount"] = likeCount;
    return api_call::call(kLike, p);
}

QCoro::Task<BaseResponse> ApiLive::liveRoomUserList(QString liveRoomCode, QString liveRoomNo,
                                                    std::int64_t pageNo)
{
    Json p = room(liveRoomCode, liveRoomNo);
    p["pageNo"] = pageNo;
    p["pageSize"] = kAudiencePageSize;
    return api_call::call(kAudience, p);
}

// Requests page 1 only; a gift list longer than kGiftPageSize would need further pages, and this
// method has no parameter for them.
QCoro::Task<BaseResponse> ApiLive::getLiveGiftList()
{
    Json p = Json::object();
    p["pageNo"] = 1;
    p["pageSize"] = kGiftPageSize;
    return api_call::call(kGifts, p);
}

QCoro::Task<BaseResponse> ApiLive::getBalance()
{
    return api_call::call(kBalance, Json::object());
}

// No request is sent: the arguments are ignored and the blocked response is the result. co_return
// makes this a coroutine, so callers await it like the other methods.
QCoro::Task<BaseResponse> ApiLive::sendLiveGift(QString giftCode, QString giftType, QString liveRoomNo,
                                                QString liveRoomCode)
{
    Q_UNUSED(giftCode);
    Q_UNUSED(giftType);
    Q_UNUSED(liveRoomNo);
    Q_UNUSED(liveRoomCode);
    co_return DesktopPayment::blockedResponse();
}
