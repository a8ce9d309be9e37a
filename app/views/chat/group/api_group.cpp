#include "app/views/chat/group/api_group.h"
#include "app/http/my_uid_param.h"

#include "app/http/api_call.h"
#include "app/provider/user_info_vm.h"

namespace {

using Method = ApiEndpoint::Method;
using Body = ApiEndpoint::Body;

constexpr ApiEndpoint kMembers{"io-im/api/group/queryGroupPersonList", Method::post, Body::envelope, false,
                               false};
constexpr ApiEndpoint kMembersWithOverlay{"io-im/api/group/queryGroupPersonList", Method::post,
                                          Body::envelope, false, true};

} // namespace

ApiGroup &ApiGroup::instance()
{
    static ApiGroup api;
    return api;
}

QCoro::Task<BaseResponse> ApiGroup::queryGroupMemberList(QString gId, bool isRefresh)
{
    Json params = Json::object();
    params["userId"] = api_params::myUid();
    params["g_id"] = gId;
    return api_call::call(isRefresh ? kMembersWithOverlay : kMembers, params);
}
