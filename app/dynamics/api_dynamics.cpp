#include "app/dynamics/api_dynamics.h"

#include "app/http/api_call.h"

namespace {

using Method = ApiEndpoint::Method;
using Body = ApiEndpoint::Body;

constexpr ApiEndpoint kInteractionCount{"io-note/api/post/getUnreadMessageNumber", Method::get, Body::plain,
                                        false, false};
constexpr ApiEndpoint kFollowList{"io-note/api/post/getMySubscribePageList", Method::get, Body::plain, false,
                                  true};

} // namespace

ApiDynamics &ApiDynamics::instance()
{
    static ApiDynamics api;
    return api;
}

QCoro::Task<BaseResponse> ApiDynamics::getInteractionMsgCount()
{
    return api_call::call(kInteractionCount, Json::object());
}

QCoro::Task<BaseResponse> ApiDynamics::getFollowList(int pageNo, int pageSize, QString userId,
                                                     std::optional<QString> userName)
{
    Json params = Json::object();
    params["pageNo"] = pageNo;
    params["pageSize"] = pageSize;
    params["userId"] = userId;
    params["userName"] = userName ? Json(*userName) : Json(nullptr);
    return api_call::call(kFollowList, params);
}
