/*
 * Turns a constant endpoint row and its params into an HttpApiRequest and hands that to the
 * pipeline. request does all the building; call and callAt differ in whether they pass files or a
 * path suffix.
 */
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
    // Files passed for a get or post row are ignored.
    if (endpoint.method == ApiEndpoint::Method::multipart) {
        for (const auto &[field, file] : files)
            built.file(field, file);
    }
    if (endpoint.body == ApiEndpoint::Body::envelope) {
        Json body = Json::object();
        const QString plain = json_util::dump(params);
        const QString encrypted = AesUtil::encrypt(plain);
        // Only the empty text encrypts to the empty text; anything else empty means the cipher failed.
        if (encrypted.isEmpty() && !plain.isEmpty()) {
            // The failure travels inside the request instead of being thrown. The fallback text is
            // needed because an empty unsendable means the request may be sent; newData is still
            // set below, to the empty text.
            const QString why = AesUtil::cipherError();
            built.unsendable = why.isEmpty() ? QStringLiteral("the parameters could not be encrypted") : why;
        }
        body["newData"] = encrypted;
        built.params(std::move(body));
    } else {
        built.params(params);
    }
    // The request is new, so a row without loading leaves its listener null.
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
