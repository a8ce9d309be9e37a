#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "app/http/qv_request_listener.h"
#include "app/utils/json_util.h"

enum class HttpRequestMethod { get, post, postWithFormData };

// "HttpRequestMethod.get" etc.
QString toString(HttpRequestMethod method);

// A file part of a multipart request: the content is read from `path` when `content` is empty.
struct HttpFormFile {
    QString path;
    QString fileName;
    QByteArray content;
    QByteArray contentType = "application/octet-stream";
};

// One API request, built by an API client and only read by the pipeline (http_request::_startRequest).
class HttpApiRequest {
public:
    static HttpApiRequest get(const QString &url);
    static HttpApiRequest post(const QString &url);
    static HttpApiRequest postFormData(const QString &url);

    // Sets the params (a JSON object of text keys; for form data, text values become fields).
    HttpApiRequest &params(Json params);
    // Adds a file part (form data only); file parts are sent before the text fields.
    HttpApiRequest &file(const QString &field, HttpFormFile file);
    // true sets a new default listener; false leaves the listener as it is.
    HttpApiRequest &needLoading(bool flag);
    HttpApiRequest &setShowErrorToast(bool flag)
    {
        showErrorToast = flag;
        return *this;
    }
    HttpApiRequest &setListener(std::shared_ptr<QvRequestListener> l)
    {
        listener = std::move(l);
        return *this;
    }

    QString url; // relative to the API base, or absolute "http://" / "https://"
    HttpRequestMethod method = HttpRequestMethod::get;
    std::optional<Json> paramsValue;
    std::vector<std::pair<QString, HttpFormFile>> files;
    bool showErrorToast = false;
    std::shared_ptr<QvRequestListener> listener;
    // Why the request must not be sent (its parameters could not be encrypted); empty = it may be.
    QString unsendable;

    // The API base URL followed by "/"; none until AppInitConfig::initDio sets it.
    static std::optional<QString> apiServiceUrl;
    // A new default listener on every call.
    static std::shared_ptr<QvRequestListener> defaultListener();

private:
    HttpApiRequest(QString url, HttpRequestMethod method);
};
