/*
 * Turns VIP member operations into requests: a fixed endpoint description plus a JSON object of
 * parameters goes to api_call::call, and the reply comes back to the caller as received. The
 * endpoint constants decide method, body form and whether an error toast appears, so the
 * operations themselves only build parameters. A purchase takes another path and is answered
 * locally, without a request.
 */
#include "app/views/my/api_vip_kp.h"

#include <QDebug>

#include "app/desktop/desktop_payment.h"
#include "app/http/api_call.h"

namespace {

constexpr ApiEndpoint kVipGetAutomaticReply{"io-user/api/user/getAutomaticReply", ApiEndpoint::Method::post,
                                            ApiEndpoint::Body::plain, false, false};
constexpr ApiEndpoint kVipUpdateAutomaticReply{"io-user/api/user/updateAutomaticReplyStatusAndInfo",
                                               ApiEndpoint::Method::post, ApiEndpoint::Body::envelope, true,
                                               false};

constexpr ApiEndpoint kVipPriceList{"io-user/api/usersviptype/selectUsersVipType", ApiEndpoint::Method::get,
                                    ApiEndpoint::Body::plain, true, false};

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
    // A missing content and an empty one differ: with status "0" and no content only userId and
    // status are sent, while an empty string still sends the key.
    if (content)
        params["content"] = *content;
    return api_call::call(kVipUpdateAutomaticReply, params);
}

QCoro::Task<BaseResponse> ApiVipKp::getVipPriceList(QString categoryId)
{
    Json params = Json::object();
    params["vipType"] = categoryId;
    // Awaited here, unlike in the two operations above, because the reply has to be at hand for
    // the debug line before it is passed on.
    BaseResponse reply = co_await api_call::call(kVipPriceList, params);
    qDebug().noquote() << QStringLiteral("【getVipPriceList】categoryId=%1 status=%2 data=%3 msg=%4")
                              .arg(categoryId)
                              .arg(reply.status ? QString::number(*reply.status) : QStringLiteral("null"))
                              .arg(json_util::dump(reply.data))
                              .arg(reply.msg.value_or(QStringLiteral("null")));
    co_return reply;
}

QCoro::Task<BaseResponse> ApiVipKp::purchaseVip(QString userId, QString itemId)
{
    Q_UNUSED(userId);
    Q_UNUSED(itemId);
    co_return DesktopPayment::blockedResponse();
}
