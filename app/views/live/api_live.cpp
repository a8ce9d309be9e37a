#include "app/views/live/api_live.h"

#include "app/http/api_call.h"
#include "app/provider/user_info_vm.h"

namespace {

using Method = ApiEndpoint::Method;
using Body = ApiEndpoint::Body;

// path, method, how the params travel, error toast, loading overlay.
constexpr ApiEndpoint kJoinRoom{"io-live/api/live/join/room", Method::post, Body::envelope, true, true};
constexpr ApiEndpoint kToken{"io-live/api/live/token", Method::get, Body::plain, true, true};

} // namespace

QCoro::Task<BaseResponse> ApiLive::enterLiveRoom(QString liveRoomCode, QString liveRoomNo)
{
    Json params = Json::object();
    params["liveRoomCode"] = liveRoomCode;
    params["liveRoomNo"] = liveRoomNo;
    params["userId"] = UserInfoVm::instance().currentUser().user_uid.value_or(QString());
    auto task = api_call::call(kJoinRoom, params);
    co_return co_await std::move(task);
}

QCoro::Task<BaseResponse> ApiLive::getToken(QString roomName, QString userId, QString userName)
{
    Json params = Json::object();
    params["roomName"] = roomName;
    params["userId"] = userId;
    params["userName"] = userName;
    auto task = api_call::call(kToken, params);
    co_return co_await std::move(task);
}
