/*
 * Wraps the voice room service: each method turns its arguments into a JSON body and passes it
 * with one of the endpoint constants to send(), which forwards both to api_call::call. The
 * exception is getToken, which goes through ApiLive. An endpoint constant fixes the path, the HTTP
 * method and whether a toast and a loading overlay appear, so quiet variants differ in the
 * constant and not in the body. Methods that need the current user's name or id read it through
 * me(). Responses are handed back as they come; judging them is left to the caller.
 */
#include "app/views/voice_live/api_voice_live.h"

#include "app/http/api_call.h"
#include "app/provider/user_info_vm.h"
#include "app/views/live/api_live.h"
#include "l10n/s.h"

namespace voice_live {

namespace {

using Method = ApiEndpoint::Method;
using Body = ApiEndpoint::Body;

// path, method, how the params travel, error toast, loading overlay.
constexpr ApiEndpoint kOpen{"io-live/api/voice/chat/room/open", Method::post, Body::plain, true, true};
// No toast and no overlay, so a caller that wants the user to see a failure has to show it from
// the response.
constexpr ApiEndpoint kList{"io-live/api/voice/chat/room/list", Method::get, Body::plain, false, false};
constexpr ApiEndpoint kJoin{"io-live/api/voice/chat/room/join/room", Method::post, Body::plain, true, true};
constexpr ApiEndpoint kInfo{"io-live/api/voice/chat/room/info", Method::get, Body::plain, true, false};
constexpr ApiEndpoint kLeave{"io-live/api/voice/chat/room/leave/room", Method::post, Body::plain, true, true};
constexpr ApiEndpoint kClose{"io-live/api/voice/chat/room/close", Method::post, Body::plain, true, true};
// The same close without the refusal toast, for the retries after a refusal the user has seen once.
constexpr ApiEndpoint kCloseQuiet{"io-live/api/voice/chat/room/close", Method::post, Body::plain, false,
                                  false};
constexpr ApiEndpoint kSeat{"io-live/api/voice/chat/room/update/seat", Method::post, Body::plain, true, true};
constexpr ApiEndpoint kSeatMute{"io-live/api/voice/chat/room/ban/seat", Method::post, Body::plain, true,
                                true};
constexpr ApiEndpoint kSeatLock{"io-live/api/voice/chat/room/lock/seat", Method::post, Body::plain, true,
                                true};
constexpr ApiEndpoint kKick{"io-live/api/voice/chat/room/kicOut", Method::post, Body::plain, true, true};
// The path is a constant of ApiVoiceLive itself, so code elsewhere can refer to the same path
// without repeating the text.
constexpr ApiEndpoint kBan{ApiVoiceLive::kBanSpeechPath, Method::post, Body::plain, true, true};
constexpr ApiEndpoint kSetAdmin{"io-live/api/voice/chat/room/set/admin", Method::post, Body::plain, true,
                                true};
constexpr ApiEndpoint kAdminList{"io-live/api/voice/chat/room/admin/list", Method::get, Body::plain, true,
                                 true};
// The same list fetched in the background by a running room: no toast, no overlay.
constexpr ApiEndpoint kAdminListQuiet{"io-live/api/voice/chat/room/admin/list", Method::get, Body::plain,
                                      false, false};
constexpr ApiEndpoint kAudience{"io-live/api/voice/chat/room/audience/list", Method::get, Body::plain, true,
                                true};
constexpr ApiEndpoint kUserInfo{"io-live/api/voice/chat/room/user/info", Method::get, Body::plain, false,
                                false};
constexpr ApiEndpoint kSetRoom{"io-live/api/voice/chat/room/set/room", Method::post, Body::plain, true, true};
constexpr ApiEndpoint kTypes{"io-live/api/voice/chat/room/type/list", Method::get, Body::plain, false, false};
constexpr ApiEndpoint kBackgrounds{"io-live/api/voice/chat/room/background", Method::get, Body::plain, false,
                                   false};
// This path lies under io-im, unlike the io-live paths above. A refusal shows a toast, but no
// overlay covers the screen during the check.
constexpr ApiEndpoint kCheckText{"io-im/api/chat/checkText", Method::post, Body::plain, true, false};

// Fixed size of an audience page; callers of getLiveRoomUserCount choose the page number but not
// the size.
constexpr std::int64_t kAudiencePageSize = 20;

// A text argument as the service takes it: a null text is JSON null.
Json textOrNull(const QString &value)
{
    // Null and empty are different here: QString() is sent as JSON null, while "" is sent as an
    // empty string, so callers must pass the one they mean.
    return value.isNull() ? Json(nullptr) : Json(value);
}

// Looked up on every call and not cached, so a request carries the details of whoever is the
// current user when it is built.
const AuthedInfo &me()
{
    return UserInfoVm::instance().currentUser();
}

// Neither this function nor the methods below are coroutines; they return the task of the call
// itself. The body, with any user details in it, is therefore complete when the method returns and
// not when the caller awaits.
QCoro::Task<BaseResponse> send(const ApiEndpoint &endpoint, const Json &params)
{
    return api_call::call(endpoint, params);
}

// A seat's mute or lock switch: the same four keys for both.
Json seatSwitch(const QString &roomNo, const QString &roomCode, std::int64_t isUpSeat,
                const QString &roomSeat)
{
    Json p = Json::object();
    p["roomNo"] = textOrNull(roomNo);
    p["roomCode"] = textOrNull(roomCode);
    p["isUpSeat"] = isUpSeat;
    p["roomSeat"] = textOrNull(roomSeat);
    return p;
}

} // namespace

// The single instance is created on first use, and C++ guarantees that this happens once even if
// threads race for it.
ApiVoiceLive &ApiVoiceLive::instance()
{
    static ApiVoiceLive api;
    return api;
}

QCoro::Task<BaseResponse> ApiVoiceLive::openLive(std::int64_t meetingType, QString roomCode,
                                                 std::int64_t roomLock, QString startTime,
                                                 std::int64_t maxDuration, QString roomPassword)
{
    Json p = Json::object();
    p["meetingType"] = meetingType;
    p["roomCode"] = textOrNull(roomCode);
    p["roomLock"] = roomLock;
    p["startTime"] = textOrNull(startTime);
    // The room's name is not a parameter: it is made from the user's nickname in the current
    // language, with an empty nickname if none is set.
    p["roomName"] = S::current()->voice_live_meeting_of(me().nickname.value_or(QString()));
    p["maxDuration"] = maxDuration;
    // A null password leaves the key out altogether, whereas a null roomCode above is sent as JSON
    // null. An empty password that is not null is still sent.
    if (!roomPassword.isNull())
        p["roomPassword"] = roomPassword;
    return send(kOpen, p);
}

QCoro::Task<BaseResponse> ApiVoiceLive::getRoomList(std::int64_t pageNo, std::int64_t pageSize,
                                                    QString userId, QString keyword, QString startTime)
{
    Json p = Json::object();
    p["pageNo"] = pageNo;
    p["pageSize"] = pageSize;
    // A null userId goes out as an empty string here, not as JSON null as in the other methods.
    // The two filters below are left out when they are null or empty.
    p["userId"] = userId.isNull() ? QStringLiteral("") : userId;
    if (!keyword.isEmpty())
        p["keyword"] = keyword;
    if (!startTime.isEmpty())
        p["startTime"] = startTime;
    return send(kList, p);
}

// All three keys are present in every request; joining without a password sends roomPassword as
// JSON null, where openLive would drop the key.
QCoro::Task<BaseResponse> ApiVoiceLive::joinRoom(QString roomCode, QString userId, QString roomPassword)
{
    Json p = Json::object();
    p["roomCode"] = textOrNull(roomCode);
    p["userId"] = textOrNull(userId);
    p["roomPassword"] = textOrNull(roomPassword);
    return send(kJoin, p);
}

QCoro::Task<BaseResponse> ApiVoiceLive::getLiveRoomDetail(QString roomCode)
{
    Json p = Json::object();
    p["roomCode"] = textOrNull(roomCode);
    return send(kInfo, p);
}

// The name is nickname, underscore, sex. A nickname may itself contain underscores: "a_b" with sex
// "1" gives "a_b_1", so only the last underscore separates the two. An absent sex leaves the name
// ending in the underscore. Changing this format means changing the code that reads it back.
QCoro::Task<BaseResponse> ApiVoiceLive::getToken(QString roomCode)
{
    // The audience list reads the sex back from the participant's name.
    const QString userName =
        me().nickname.value_or(QString()) + QLatin1Char('_') + me().user_sex.value_or(QString());
    return ApiLive::getToken(roomCode, me().uid(), userName);
}

QCoro::Task<BaseResponse> ApiVoiceLive::leaveRoom(QString roomNo, QString roomCode)
{
    Json p = Json::object();
    p["roomNo"] = textOrNull(roomNo);
    p["roomCode"] = textOrNull(roomCode);
    p["userId"] = textOrNull(me().uid());
    // isClose is 0 for leaving and 1 in stopLive. Leaving also names the current user, which
    // stopLive does not.
    p["isClose"] = 0;
    return send(kLeave, p);
}

// quiet changes only the endpoint constant, and with it the toast and the overlay; the path and
// the body stay the same.
QCoro::Task<BaseResponse> ApiVoiceLive::stopLive(QString roomNo, QString roomCode, bool quiet)
{
    Json p = Json::object();
    p["roomNo"] = textOrNull(roomNo);
    p["roomCode"] = textOrNull(roomCode);
    p["isClose"] = 1;
    return send(quiet ? kCloseQuiet : kClose, p);
}

// Acts on the user given by the caller, not on the current one, and passes isUpSeat and proactive
// through unchecked. Every key is sent, with null texts as JSON null.
QCoro::Task<BaseResponse> ApiVoiceLive::setLiveUserSeat(QString roomNo, QString roomCode, QString userId,
                                                        std::int64_t isUpSeat, QString roomSeat,
                                                        std::int64_t proactive)
{
    Json p = Json::object();
    p["roomNo"] = textOrNull(roomNo);
    p["roomCode"] = textOrNull(roomCode);
    p["userId"] = textOrNull(userId);
    p["isUpSeat"] = isUpSeat;
    p["roomSeat"] = textOrNull(roomSeat);
    p["proactive"] = proactive;
    return send(kSeat, p);
}

QCoro::Task<BaseResponse> ApiVoiceLive::setLiveUserSeatMute(QString roomNo, QString roomCode,
                                                            std::int64_t isUpSeat, QString roomSeat)
{
    // The body does not say whether it is about muting or locking; the endpoint alone decides
    // that, so the constants here and in setLiveUserSeatLock must not be swapped.
    return send(kSeatMute, seatSwitch(roomNo, roomCode, isUpSeat, roomSeat));
}

QCoro::Task<BaseResponse> ApiVoiceLive::setLiveUserSeatLock(QString roomNo, QString roomCode,
                                                            std::int64_t isUpSeat, QString roomSeat)
{
    return send(kSeatLock, seatSwitch(roomNo, roomCode, isUpSeat, roomSeat));
}

QCoro::Task<BaseResponse> ApiVoiceLive::kickUser(QString roomNo, QString roomCode, QString userId)
{
    Json p = Json::object();
    p["roomNo"] = textOrNull(roomNo);
    p["roomCode"] = textOrNull(roomCode);
    p["userId"] = textOrNull(userId);
    return send(kKick, p);
}

QCoro::Task<BaseResponse> ApiVoiceLive::banUser(QString roomNo, std::int64_t banSpeechType, QString userId)
{
    Json p = Json::object();
    p["roomNo"] = textOrNull(roomNo);
    p["banSpeechType"] = banSpeechType;
    p["userId"] = textOrNull(userId);
    return send(kBan, p);
}

// Grants and withdrawals can travel in one request. A null list leaves its key out, while an empty
// one is still sent: adminUserIds "7" with a null noAdminUserIds gives just roomNo and
// adminUserIds.
QCoro::Task<BaseResponse> ApiVoiceLive::addOrRemoveLiveAdmin(QString roomNo, QString adminUserIds,
                                                             QString noAdminUserIds)
{
    Json p = Json::object();
    p["roomNo"] = textOrNull(roomNo);
    if (!adminUserIds.isNull())
        p["adminUserIds"] = adminUserIds;
    if (!noAdminUserIds.isNull())
        p["noAdminUserIds"] = noAdminUserIds;
    return send(kSetAdmin, p);
}

QCoro::Task<BaseResponse> ApiVoiceLive::getLiveAdminList(QString roomNo)
{
    return send(kAdminList, Json{{"roomNo", textOrNull(roomNo)}});
}

// Sends the same body to the same path as getLiveAdminList, for calls the user did not start and
// should not notice.
QCoro::Task<BaseResponse> ApiVoiceLive::getLiveAdminListQuietly(QString roomNo)
{
    return send(kAdminListQuiet, Json{{"roomNo", textOrNull(roomNo)}});
}

QCoro::Task<BaseResponse> ApiVoiceLive::getLiveRoomUserCount(QString roomNo, QString roomCode,
                                                             std::int64_t pageNo)
{
    Json p = Json::object();
    p["roomNo"] = textOrNull(roomNo);
    p["roomCode"] = textOrNull(roomCode);
    p["pageNo"] = pageNo;
    p["pageSize"] = kAudiencePageSize;
    return send(kAudience, p);
}

QCoro::Task<BaseResponse> ApiVoiceLive::getLiveRoomInfo(QString userId)
{
    Json p = Json::object();
    p["userId"] = textOrNull(userId);
    return send(kUserInfo, p);
}

// Sends a partial update: roomNo is always there, and a setting is added only if the change
// carries it, so the request names nothing the caller left unset.
QCoro::Task<BaseResponse> ApiVoiceLive::setLiveRoom(QString roomNo, RoomSettingsChange change)
{
    Json p = Json::object();
    p["roomNo"] = textOrNull(roomNo);
    // The test asks whether a field is set, not what it holds, so a field set to an empty text or
    // to 0 is still sent. The lambda is generic so that one rule can serve fields of different
    // types.
    const auto put = [&p](const char *key, const auto &value) {
        if (value)
            p[key] = *value;
    };
    put("roomPassword", change.roomPassword);
    put("roomType", change.roomType);
    put("backgroundImage", change.backgroundImage);
    put("screenSpeech", change.screenSpeech);
    put("joinRoomNotice", change.joinRoomNotice);
    put("roomName", change.roomName);
    put("roomNotice", change.roomNotice);
    put("roomLock", change.roomLock);
    return send(kSetRoom, p);
}

// The list takes no parameters, so the body is an empty JSON object rather than null.
QCoro::Task<BaseResponse> ApiVoiceLive::getCategoryList()
{
    return send(kTypes, Json::object());
}

QCoro::Task<BaseResponse> ApiVoiceLive::getLiveRoomBackgroundList()
{
    Json p = Json::object();
    // Asks for one page of up to 100 entries; no further page is requested, so a longer list would
    // arrive cut short.
    p["pageNo"] = 1;
    p["pageSize"] = 100;
    p["type"] = 1;
    return send(kBackgrounds, p);
}

// Returns the service's answer unread, so the caller must look at the response before it uses the
// text.
QCoro::Task<BaseResponse> ApiVoiceLive::checkMessageSafe(QString content)
{
    Json p = Json::object();
    p["content"] = textOrNull(content);
    return send(kCheckText, p);
}

} // namespace voice_live
