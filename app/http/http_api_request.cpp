/*
 * Builds a request in a chain: a factory fixes url and method, then each setter changes the same
 * object and returns it.
 */
#include "app/http/http_api_request.h"

std::optional<QString> HttpApiRequest::apiServiceUrl;

QString toString(HttpRequestMethod method)
{
    switch (method) {
    case HttpRequestMethod::get:
        return QStringLiteral("HttpRequestMethod.get");
    case HttpRequestMethod::post:
        return QStringLiteral("HttpRequestMethod.post");
    case HttpRequestMethod::postWithFormData:
        return QStringLiteral("HttpRequestMethod.postWithFormData");
    }
    // Reached only by a value that is none of the enumerators.
    return QString();
}

HttpApiRequest::HttpApiRequest(QString url, HttpRequestMethod method) : url(std::move(url)), method(method) {}

HttpApiRequest HttpApiRequest::get(const QString &url)
{
    return HttpApiRequest(url, HttpRequestMethod::get);
}

HttpApiRequest HttpApiRequest::post(const QString &url)
{
    return HttpApiRequest(url, HttpRequestMethod::post);
}

HttpApiRequest HttpApiRequest::postFormData(const QString &url)
{
    return HttpApiRequest(url, HttpRequestMethod::postWithFormData);
}

HttpApiRequest &HttpApiRequest::params(Json params)
{
    // Replaces earlier params whole; nothing is merged.
    paramsValue = std::move(params);
    return *this;
}

HttpApiRequest &HttpApiRequest::file(const QString &field, HttpFormFile file)
{
    // Parts keep the order they were added in, and a repeated field name adds another part instead
    // of replacing the first.
    files.emplace_back(field, std::move(file));
    return *this;
}

HttpApiRequest &HttpApiRequest::needLoading(bool flag)
{
    // A true flag also replaces a listener set earlier, so a custom one has to be set after this
    // call.
    if (flag)
        listener = defaultListener();
    return *this;
}

std::shared_ptr<QvRequestListener> HttpApiRequest::defaultListener()
{
    // Each call makes a separate object, but copies of one request share its listener through the
    // pointer.
    return std::make_shared<QvRequestListener>(QvRequestListener::makeDefault());
}
