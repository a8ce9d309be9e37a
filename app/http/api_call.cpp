#include "app/http/api_call.h"

#include "app/http/http_request.h"
#include "app/utils/aes_util.h"

namespace api_call {

HttpApiRequest request(const ApiEndpoint &endpoint, const Json &params, const ApiFiles &files,
                       const QString &pathSuffix)
{
    const QString path = QString::fromLatin1(endpoint.path) + pathSuffix;
    HttpApiRequest built = endpoint.method == ApiEndpoint::Method::get ? HttpApiRequest::get(path)
                           : endpoint.method == ApiEndpoint::Method::post
                               ? HttpApiRequest::post(path)
                               : HttpApiRequest::postFormData(path);
    if (endpoint.method == ApiEndpoint::Method::multipart) {
        for (const auto &[field, file] : files)
            built.file(field, file);
    }
    if (endpoint.body == ApiEndpoint::Body::envelope) {
        Json body = Json::object();
        body["newData"] = AesUtil::encrypt(json_util::dump(params));
        built.params(std::move(body));
    } else {
        built.params(params);
    }
    built.needLoading(endpoint.loading);
    built.showErrorToast = endpoint.errorToast;
    return built;
}

QCoro::Task<BaseResponse> call(const ApiEndpoint &endpoint, const Json &params, const ApiFiles &files)
{
    return http_request::_startRequest(request(endpoint, params, files));
}

QCoro::Task<BaseResponse> callAt(const ApiEndpoint &endpoint, const QString &pathSuffix, const Json &params)
{
    return http_request::_startRequest(request(endpoint, params, {}, pathSuffix));
}

} // namespace api_call
