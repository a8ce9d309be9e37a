#include "app/views/my/api_vip_kp.h"

#include "app/http/api_call.h"

namespace {

constexpr ApiEndpoint kVipGetAutomaticReply{"io-user/api/user/getAutomaticReply", ApiEndpoint::Method::post,
                                            ApiEndpoint::Body::plain, false, false};
constexpr ApiEndpoint kVipUpdateAutomaticReply{"io-user/api/user/updateAutomaticReplyStatusAndInfo",
                                               ApiEndpoint::Method::post, ApiEndpoint::Body::envelope, true,
                                               false};

} // namespace

ApiVipKp &ApiVipKp::instance()
{
    static ApiVipKp api;
    return api;
}

QCoro::Task<BaseResponse> ApiVipKp::getAutomaticReply()
{
    return api_call::call(kVipGetAutomaticReply, Json::object());
}

QCoro::Task<BaseResponse> ApiVipKp::updateAutomaticReplyStatusAndInfo(QString status, QString userId,
                                                                      std::optional<QString> content)
{
    Json params = Json::object();
    params["userId"] = userId;
    params["status"] = status;
    if (content)
        params["content"] = *content;
    return api_call::call(kVipUpdateAutomaticReply, params);
}
