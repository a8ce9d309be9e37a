#pragma once

#include <QSet>
#include <QString>

#include <chrono>
#include <functional>

#include <qcoro/qcorotask.h>

#include "app/http/base_response.h"
#include "app/http/http_api_request.h"
#include "app/utils/json_util.h"
#include "app/utils/ordered_hooks.h"

class QUrl;

// The one HTTP request pipeline. Every API call goes through _startRequest, which never fails.
namespace http_request {

// Send and receive time-outs (tests shorten them; the process reset restores the default).
inline constexpr std::chrono::milliseconds kDefaultTimeout{120000};
inline std::chrono::milliseconds sendTimeout{kDefaultTimeout};
inline std::chrono::milliseconds receiveTimeout{kDefaultTimeout};

// The texts of a failed request, in the current language.
QString networkErrorText();
QString unknownErrorText();
QString requestErrorText();

// The source of the common headers (a JSON object whose null values are not sent); unset = none.
using HeaderSource = std::function<Json()>;
void setHeaderSource(HeaderSource source);
bool hasHeaderSource();

// Whether `url` is on the configured API host (scheme, host and port of HttpApiRequest::apiServiceUrl);
// false before the network configuration has run.
bool isApiHost(const QUrl &url);

// Run when a reply of the API host has status 21001 (the app root opens the real-name page).
OrderedHooks<void()> &realNamePageHooks();

// The tags of the requests in flight. Of two runs with the same tag, the first to finish removes it.
QSet<QString> &_requestingList();

QString _generateRequestTag(const HttpApiRequest &request);
// Throws (unexpected error) when a relative URL meets no API base, or the URL is not https and not
// loopback.
QString _generateRequestUrl(const HttpApiRequest &request);

// Sends the request and maps the reply; throws HttpApiException / ApiNetworkException on failure.
QCoro::Task<BaseResponse> _requestInner(HttpApiRequest request);
// The whole run: listener, toasts, forced log-out, real-name page. Never fails.
QCoro::Task<BaseResponse> _startRequest(HttpApiRequest request);

} // namespace http_request
