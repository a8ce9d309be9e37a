#include "app/http/http_request.h"

#include <QDateTime>
#include <QFile>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <QUrlQuery>

#include <QCoroNetworkReply>

#include <algorithm>
#include <limits>
#include <memory>
#include <stdexcept>

#include "app/desktop/desktop_diagnostics.h"
#include "app/http/api_network_exception.h"
#include "app/http/forced_logout.h"
#include "app/http/http_api_exception.h"
#include "app/http/http_loading_tool.h"
#include "app/http/reply_mapping.h"
#include "app/http/td_dio_instance.h"
#include "app/http/transfer_timeout.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "engine/process_state.h"
#include "engine/settings.h"
#include "l10n/s.h"

namespace http_request {

QString networkErrorText()
{
    return S::current()->general_check_network();
}

QString unknownErrorText()
{
    return S::current()->general_unknown_error();
}

QString requestErrorText()
{
    return S::current()->general_request_error();
}

namespace {

HeaderSource &headerSource()
{
    static HeaderSource source;
    return source;
}

PROCESS_STATE_RESET("http_request", [] {
    headerSource() = {};
    _requestingList().clear();
    sendTimeout = kDefaultTimeout;
    receiveTimeout = kDefaultTimeout;
});

// An error of the exchange that is not a transport failure; it ends as the unexpected error.
class UnexpectedReplyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

QString methodTag(HttpRequestMethod method)
{
    switch (method) {
    case HttpRequestMethod::get:
        return QStringLiteral("GET");
    case HttpRequestMethod::post:
        return QStringLiteral("POST");
    case HttpRequestMethod::postWithFormData:
        return QStringLiteral("POST_WITH_FORM_DATA");
    }
    return QString();
}

bool isAbsolute(const QString &url)
{
    return url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://"));
}

// The header value as the wire carries it; none for a value that is not sent.
std::optional<QByteArray> headerValue(const Json &value)
{
    if (value.is_null())
        return std::nullopt;
    if (value.is_string())
        return QByteArray::fromStdString(value.get_ref<const std::string &>());
    return json_util::dumpUtf8(value);
}

QString errorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HttpApiException &e) {
        return e.toString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

void showToastDetached(const QString &text)
{
    // Before the app root is up there is nowhere to show a toast; that is not an error worth reporting.
    if (!IMToast::overlayHost())
        return;
    startDetached(IMToast::showToast(text), "http.toast");
}

// A header line ends at CR or LF; a value carrying one (or any other control character) would let
// whoever chose it add headers of their own. Tab is the one control character a value may hold.
bool isSafeHeaderText(const QByteArray &text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7f)
            return false;
    }
    return true;
}

[[noreturn]] void refuseHeader(const std::string &name)
{
    // Diagnostics and the error name the header, never its value (it may be a token).
    const QString safeName = isSafeHeaderText(QByteArray::fromStdString(name))
                                 ? QString::fromStdString(name)
                                 : QStringLiteral("(unprintable)");
    DesktopDiagnostics::instance().record(QStringLiteral("http.header_refused"), safeName);
    throw UnexpectedReplyError("header " + safeName.toStdString() + " carries a control character");
}

QNetworkRequest buildRequest(const HttpApiRequest &request, const QUrl &url)
{
    QNetworkRequest req(url);
    if (headerSource() && isApiHost(url)) {
        const Json headers = headerSource()();
        if (headers.is_object()) {
            for (const auto &[name, value] : headers.items()) {
                if (auto v = headerValue(value)) {
                    const QByteArray rawName = QByteArray::fromStdString(name);
                    if (rawName.isEmpty() || !isSafeHeaderText(rawName) || rawName.contains(':') ||
                        rawName.contains(' ') || !isSafeHeaderText(*v))
                        refuseHeader(name);
                    req.setRawHeader(rawName, *v);
                }
            }
        }
    }
    req.setRawHeader("accept", "*/*");
    if (request.method != HttpRequestMethod::postWithFormData)
        req.setRawHeader("content-type", "application/json; charset=utf-8");
    // The inactivity limit is TransferTimeout's (a precise timer). Qt's own limit, on a coarse timer, is put
    // out of its way: zero here would mean the client's default, which the image cache keeps.
    req.setTransferTimeout(std::numeric_limits<int>::max());
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return req;
}

QHttpMultiPart *buildMultipart(const HttpApiRequest &request, const Json &params)
{
    auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    auto disposition = [](const QString &name, const std::optional<QString> &fileName) {
        QString d = QStringLiteral("form-data; name=\"%1\"").arg(name);
        if (fileName)
            d += QStringLiteral("; filename=\"%1\"").arg(*fileName);
        return d.toUtf8();
    };
    for (const auto &[field, file] : request.files) {
        QByteArray content = file.content;
        if (content.isEmpty() && !file.path.isEmpty()) {
            QFile f(file.path);
            if (!f.open(QIODevice::ReadOnly)) {
                delete multi;
                throw UnexpectedReplyError("file part cannot be read");
            }
            content = f.readAll();
        }
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader, disposition(field, file.fileName));
        part.setHeader(QNetworkRequest::ContentTypeHeader, file.contentType);
        part.setBody(content);
        multi->append(part);
    }
    if (params.is_object()) {
        for (const auto &[key, value] : params.items()) {
            if (value.is_null())
                continue;
            QHttpPart part;
            part.setHeader(QNetworkRequest::ContentDispositionHeader,
                           disposition(QString::fromStdString(key), std::nullopt));
            part.setBody(value.is_string() ? QByteArray::fromStdString(value.get_ref<const std::string &>())
                                           : json_util::dumpUtf8(value));
            multi->append(part);
        }
    }
    return multi;
}

QUrlQuery queryOf(const Json &params)
{
    QUrlQuery query;
    if (!params.is_object())
        return query;
    for (const auto &[key, value] : params.items()) {
        const QString text = value.is_string() ? QString::fromStdString(value.get_ref<const std::string &>())
                                               : json_util::dump(value);
        // Encode fully so that '+' and '&' in values survive.
        query.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(key))),
                           QString::fromLatin1(QUrl::toPercentEncoding(text)));
    }
    return query;
}

} // namespace

// The common headers go only to the configured API host, and only its replies may end the session or
// open the real-name page: a request to any other host carries neither the user's id nor the token.
bool isApiHost(const QUrl &url)
{
    if (!HttpApiRequest::apiServiceUrl)
        return false;
    const QUrl base(*HttpApiRequest::apiServiceUrl);
    return base.isValid() && !base.host().isEmpty() && url.scheme() == base.scheme() &&
           url.host().compare(base.host(), Qt::CaseInsensitive) == 0 &&
           url.port(url.scheme() == QLatin1String("https") ? 443 : 80) ==
               base.port(base.scheme() == QLatin1String("https") ? 443 : 80);
}

OrderedHooks<void()> &realNamePageHooks()
{
    static OrderedHooks<void()> hooks("http_request.realNamePage");
    return hooks;
}

void setHeaderSource(HeaderSource source)
{
    headerSource() = std::move(source);
}

bool hasHeaderSource()
{
    return bool(headerSource());
}

QSet<QString> &_requestingList()
{
    static QSet<QString> tags;
    return tags;
}

QString _generateRequestTag(const HttpApiRequest &request)
{
    Json tag = Json::object();
    tag["method"] = methodTag(request.method);
    tag["url"] = request.url;
    if (request.method == HttpRequestMethod::postWithFormData)
        tag["params"] = nullptr;
    else
        tag["params"] = request.paramsValue.value_or(Json(nullptr));
    tag["requestTime"] = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    return json_util::dump(tag);
}

QString _generateRequestUrl(const HttpApiRequest &request)
{
    QString full;
    if (isAbsolute(request.url)) {
        full = request.url;
    } else {
        if (!HttpApiRequest::apiServiceUrl)
            throw UnexpectedReplyError("the network configuration has not run");
        full = *HttpApiRequest::apiServiceUrl + request.url;
    }
    if (!Settings::isAllowedEndpoint(QUrl(full)))
        throw UnexpectedReplyError("refusing a non-https endpoint");
    return full;
}

QCoro::Task<BaseResponse> _requestInner(HttpApiRequest request)
{
    BaseResponse response;
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(nullptr, [](QNetworkReply *r) {
        if (r)
            r->deleteLater();
    });
    try {
        const QString full = _generateRequestUrl(request);
        const Json params = request.paramsValue.value_or(Json::object());
        if (params.is_object() && params.contains("newData") && !params["newData"].is_null() &&
            !params["newData"].is_string())
            throw UnexpectedReplyError("newData must be text");
        // An envelope whose parameters could not be encrypted is not sent: the service would answer it as an
        // empty request, and the caller would take that for its answer.
        if (!request.unsendable.isEmpty())
            throw HttpApiException(-102, requestErrorText(), request, request.unsendable);

        QUrl url(full);
        if (request.method == HttpRequestMethod::get && params.is_object() && !params.empty()) {
            QUrlQuery query(url);
            const QUrlQuery extra = queryOf(params);
            for (const auto &[k, v] : extra.queryItems(QUrl::FullyEncoded))
                query.addQueryItem(k, v);
            url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
        }
        const QNetworkRequest req = buildRequest(request, url);
        auto &client = TDDioInstance::instance();
        switch (request.method) {
        case HttpRequestMethod::get:
            // The service reads GET parameters from the query and from a JSON body alike.
            reply.reset(client.sendCustomRequest(req, "GET", json_util::dumpUtf8(params)));
            break;
        case HttpRequestMethod::post:
            reply.reset(client.post(req, json_util::dumpUtf8(params)));
            break;
        case HttpRequestMethod::postWithFormData: {
            QHttpMultiPart *multi = buildMultipart(request, params);
            reply.reset(client.post(req, multi));
            multi->setParent(reply.get());
            // An upload under the loading overlay shows how much of it went out.
            if (request.listener)
                QObject::connect(reply.get(), &QNetworkReply::uploadProgress, reply.get(),
                                 &HttpLoadingTool::showProgress);
            break;
        }
        }
    } catch (const HttpApiException &) {
        throw;
    } catch (...) {
        throw HttpApiException(-101, unknownErrorText(), request, errorText(std::current_exception()));
    }

    // An inactivity limit: it runs while sending as well as while waiting for and reading the reply.
    const std::chrono::milliseconds limit = std::min(sendTimeout, receiveTimeout);
    TransferTimeout::watch(reply.get(), limit);

    // docs/coroutines.md: the wrapper stays alive across the wait, which uses it.
    auto replyWaiter = qCoro(reply.get());
    co_await replyWaiter.waitForFinished();

    RawReply raw;
    raw.transportError = reply->error() != QNetworkReply::NoError;
    raw.transportErrorText = TransferTimeout::timedOut(reply.get())
                                 ? QStringLiteral("no data moved for %1 ms").arg(limit.count())
                                 : reply->errorString();
    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (statusAttr.isValid())
        raw.httpStatus = statusAttr.toInt();
    if (!raw.transportError) {
        raw.body = reply->readAll();
        raw.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
        raw.reasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        if (declared.isValid())
            raw.declaredLength = declared.toLongLong();
    }
    MappedReply mapped = mapReply(raw);
    switch (mapped.outcome) {
    case MappedReply::Outcome::transportFailure:
        throw ApiNetworkException(mapped.code, networkErrorText(), request, mapped.detail);
    case MappedReply::Outcome::unexpected:
        throw HttpApiException(-101, unknownErrorText(), request, mapped.detail);
    case MappedReply::Outcome::reply:
        break;
    }
    response = std::move(mapped.response);
    co_return response;
}

namespace {

// Relative paths go to the API base; an absolute URL counts only when it names the API host.
bool targetsApiHost(const HttpApiRequest &request)
{
    if (!isAbsolute(request.url))
        return bool(HttpApiRequest::apiServiceUrl);
    return isApiHost(QUrl(request.url));
}

} // namespace

QCoro::Task<BaseResponse> _startRequest(HttpApiRequest request)
{
    const QString tag = _generateRequestTag(request);
    std::exception_ptr failure;
    BaseResponse response;
    try {
        _requestingList().insert(tag);
        if (request.listener)
            request.listener->onStart(tag);
        response = co_await _requestInner(request);
        if (request.listener)
            request.listener->onEnd(tag);
        if (!response.isSuccess()) {
            if (request.showErrorToast && !response.serviceMsg().isEmpty())
                showToastDetached(response.serviceMsg());
            const auto status = response.status.value_or(0);
            // Another host's statuses mean nothing for this session.
            if (targetsApiHost(request)) {
                if (status >= 40003 && status <= 40009)
                    ForcedLogout::run();
                if (status == 21001)
                    realNamePageHooks().run();
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }

    if (failure) {
        BaseResponse failed;
        failed.error = true;
        int code = -101;
        QString message;
        try {
            std::rethrow_exception(failure);
        } catch (const HttpApiException &e) {
            code = e.code();
            message = e.message();
            if (request.showErrorToast)
                showToastDetached(message.isEmpty() ? requestErrorText() : message);
        } catch (...) {
            message = errorText(failure);
        }
        if (request.listener) {
            try {
                request.listener->onError(tag, failure, QString());
            } catch (...) {
                // The pipeline completes whatever a listener does; the failure is already in the response.
            }
        }
        failed.status = code;
        failed.msg = message;
        response = std::move(failed);
    }
    _requestingList().remove(tag);
    co_return response;
}

} // namespace http_request
