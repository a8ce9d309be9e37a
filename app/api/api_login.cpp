#include "app/api/api_login.h"

#include "app/http/api_call.h"

namespace {

constexpr const char *kLoginPath = "io-user/api/system/loginAndUpdate";

} // namespace

ApiLogin &ApiLogin::instance()
{
    static ApiLogin api;
    return api;
}

// For now this sends the request and hands back the reply; the signed-in state it leads to is made by
// the login flow that completes this client.
QCoro::Task<BaseResponse> ApiLogin::login(QPointer<QWidget> context, LoginInfo info, bool background)
{
    Q_UNUSED(context);
    info.osType = QStringLiteral("2");
    info.deviceType = QStringLiteral("pc");
    const ApiEndpoint row{kLoginPath, ApiEndpoint::Method::post, ApiEndpoint::Body::envelope, !background,
                          !background};
    const Json params = info.toJson();
    BaseResponse response = co_await api_call::call(row, params);
    co_return response;
}
