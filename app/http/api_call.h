#pragma once

#include <QString>

#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/http/base_response.h"
#include "app/http/http_api_request.h"

// One endpoint of the service as a constant row: where it is, how its parameters travel, and what the
// pipeline shows while it runs. An API operation is its row plus a few lines that make the params.
struct ApiEndpoint {
    enum class Method { get, post, multipart };
    enum class Body {
        plain,    // the params as they are (query and JSON body for GET, JSON body for POST, fields for
                  // multipart)
        envelope, // {"newData": AesUtil::encrypt(JSON text of the params)}
    };

    const char *path; // relative to the API base
    Method method;
    Body body;
    bool errorToast;
    bool loading;
};

using ApiFiles = std::vector<std::pair<QString, HttpFormFile>>;

namespace api_call {

// The request the pipeline gets for this row and these params (files only for multipart). `pathSuffix`
// follows the row's path, for endpoints that take an id in the path.
HttpApiRequest request(const ApiEndpoint &endpoint, const Json &params, const ApiFiles &files = {},
                       const QString &pathSuffix = QString());

// Runs the row through the pipeline (http_request::_startRequest); never fails. This is an ordinary
// function, not a coroutine: it copies everything into the request before it returns the task, so a
// caller may pass temporaries and co_await the result directly (docs/coroutines.md).
QCoro::Task<BaseResponse> call(const ApiEndpoint &endpoint, const Json &params, const ApiFiles &files = {});
// The same for the row's path followed by `pathSuffix`.
QCoro::Task<BaseResponse> callAt(const ApiEndpoint &endpoint, const QString &pathSuffix, const Json &params);

} // namespace api_call
