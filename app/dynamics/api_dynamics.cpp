#include "app/dynamics/api_dynamics.h"

#include "app/http/api_call.h"

namespace {

using Method = ApiEndpoint::Method;
using Body = ApiEndpoint::Body;

constexpr ApiEndpoint kInteractionCount{"io-note/api/post/getUnreadMessageNumber", Method::get, Body::plain,
                                        false, false};
constexpr ApiEndpoint kFollowList{"io-note/api/post/getMySubscribePageList", Method::get, Body::plain, false,
                                  true};
constexpr ApiEndpoint kMyList{"io-note/api/post/getMyList", Method::get, Body::plain, true, true};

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

QCoro::Task<BaseResponse> ApiDynamics::getMyDynamicsList(int showType, QString userId, QString keyword,
                                                         QString postType)
{
    Json params = Json::object();
    params["showType"] = showType;
    params["userId"] = userId;
    if (!keyword.isEmpty())
        params["keyword"] = keyword;
    if (!postType.isEmpty())
        params["postType"] = postType;
    return api_call::call(kMyList, params);
}
