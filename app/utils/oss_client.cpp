/*
 * Uploads files to the storage bucket with signed PUT requests, using short-lived credentials
 * fetched from a bound token endpoint. bindTokenEndpoint has to come first, because credentials()
 * throws while nothing is bound. putObject checks the settings, reads the file, awaits
 * credentials(), signs the headers it is about to send, and turns the reply into the object's URL
 * or an Error. The binding, the cached credentials and the running token request live in one
 * process-wide OssState, which is read again after a suspension because other calls may have
 * changed it meanwhile.
 */
#include "app/utils/oss_client.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringList>
#include <QTimeZone>
#include <QUrl>

#include <QCoroNetworkReply>

#include <algorithm>
#include <cctype>
#include <limits>
#include <memory>

#include "app/http/http_request.h"
#include "app/http/td_dio_instance.h"
#include "app/http/transfer_timeout.h"
#include "app/utils/app_clock.h"
#include "app/utils/shared_outcome.h"
#include "engine/process_state.h"
#include "engine/settings.h"

// The reader BaseResponse::read uses for the credentials.
template <> struct ApiDataReader<OssCredentials> {
    // The read mode is ignored: credentials are parsed strictly whichever mode the caller passes.
    static std::optional<OssCredentials> read(const Json &json, ReadMode, QString *error)
    {
        return OssCredentials::fromJson(json, error);
    }
};

namespace {

// An empty `bound` means no endpoint yet. `cached` may hold credentials that are already stale, so
// their freshness is tested at each use.
struct OssState {
    QString bound;
    std::optional<OssCredentials> cached;
    // The token request in flight, shared by every caller that needs credentials meanwhile.
    std::optional<SharedOutcome<OssCredentials>> inFlight;
    int tokenRequests = 0;
};

OssState &ossState()
{
    static OssState state;
    return state;
}

// Assigning a new state also drops the binding and sets the request counter back to zero.
PROCESS_STATE_RESET("OssClient", [] { ossState() = OssState(); });

// The comparison is strict: with the margin of 300 seconds, credentials expiring in 301 seconds
// are fresh and those expiring in 300 are not.
bool ossCredentialsFresh(const OssCredentials &credentials)
{
    const QDateTime now = app_clock::now().toUTC();
    return now.secsTo(credentials.expiration) > OssClient::kRefreshMargin.count();
}

// The endpoint is taken by value so that the coroutine owns its text, even if another endpoint is
// bound while the request is suspended.
QCoro::Task<OssCredentials> requestOssCredentials(QString endpoint)
{
    // Counted before sending, so requests that fail are included.
    ++ossState().tokenRequests;
    // No toast and no overlay: the upload that needs the credentials reports its own failure.
    auto request = http_request::_startRequest(HttpApiRequest::get(endpoint));
    const BaseResponse response = co_await std::move(request);
    if (!response.isSuccess()) {
        // The pipeline's message describes the failure (status or transport), never the credentials.
        throw OssClient::Error(QStringLiteral("the token endpoint refused (status %1)")
                                   .arg(response.status.value_or(0))
                                   .toStdString());
    }
    // Plain JSON in "data"; a text there is the enciphered form.
    const ApiResult<OssCredentials> read = response.read<OssCredentials>(
        ReadMode::strict, response.data.is_string() ? Decrypt::yes : Decrypt::no);
    // The detail comes from the reader, whose own messages name keys and never their values.
    if (!read)
        throw OssClient::Error(
            ("the token endpoint gave no usable credentials: " + read.detail).toStdString());
    co_return *read;
}

} // namespace

std::optional<OssCredentials> OssCredentials::fromJson(const Json &json, QString *error)
{
    // Callers may pass no `error`, so the reason is stored only when there is somewhere to put it.
    auto fail = [error](const QString &why) -> std::optional<OssCredentials> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (!json.is_object())
        return fail(QStringLiteral("credentials are not an object"));
    OssCredentials c;
    const std::pair<const char *, QString *> fields[] = {{"AccessKeyId", &c.accessKeyId},
                                                         {"AccessKeySecret", &c.accessKeySecret},
                                                         {"SecurityToken", &c.securityToken}};
    // One loop applies the same rule to the three texts: a missing, non-text or empty value stops
    // the parse with the key's name.
    for (const auto &[key, into] : fields) {
        const json_util::Strict<QString> value = json_util::strictText(json, key);
        if (!value.value || value.value->isEmpty())
            return fail(QStringLiteral("credentials lack %1").arg(QLatin1String(key)));
        *into = *value.value;
    }
    const json_util::Strict<QString> expiration = json_util::strictText(json, "Expiration");
    if (!expiration.value)
        return fail(QStringLiteral("credentials lack Expiration"));
    c.expiration = QDateTime::fromString(*expiration.value, Qt::ISODateWithMs);
    if (!c.expiration.isValid())
        return fail(QStringLiteral("Expiration is not an ISO-8601 time"));
    // A time with an offset is brought to UTC, for example 12:00+08:00 becomes 04:00.
    c.expiration = c.expiration.toUTC();
    return c;
}

void OssClient::bindTokenEndpoint(const QString &url)
{
    // All checks run before the state is touched, so a throw leaves the earlier binding and its
    // credentials in place.
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme();
    // The address is not quoted: it names the service's host, which belongs in the settings, not in errors.
    if (!parsed.isValid() || parsed.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        throw EndpointError("the storage token endpoint is not an absolute http(s) address");
    if (!Settings::isAllowedEndpoint(parsed))
        throw EndpointError("the storage token endpoint must use https unless its host is loopback");
    OssState &state = ossState();
    // Binding the same address again keeps the cache. A different one also forgets the running
    // request, so its late answer is not cached for the new endpoint.
    if (state.bound != url) {
        state.cached.reset();
        state.inFlight.reset();
    }
    state.bound = url;
}

QString OssClient::tokenEndpoint()
{
    return ossState().bound;
}

QCoro::Task<OssCredentials> OssClient::credentials()
{
    OssState &state = ossState();
    if (state.bound.isEmpty())
        throw Error("the storage client is not set up (no token endpoint)");
    if (state.cached && ossCredentialsFresh(*state.cached))
        co_return *state.cached;
    // Only the first caller starts a request; those arriving before it finishes find inFlight set
    // and wait on the same outcome.
    if (!state.inFlight)
        state.inFlight =
            SharedOutcome<OssCredentials>::run([&] { return requestOssCredentials(state.bound); });
    // This copy identifies the request after the await, when inFlight may be empty or belong to a
    // newer request.
    const SharedOutcome<OssCredentials> outcome = *state.inFlight;
    try {
        OssCredentials fresh = co_await outcome;
        OssState &after = ossState();
        // The first waiter to resume stores the result and clears the slot, and the others just
        // return it. If the credentials were dropped or the endpoint changed meanwhile, the slot
        // no longer matches and nothing is cached.
        if (after.inFlight && after.inFlight->sharesStateWith(outcome)) {
            after.inFlight.reset();
            after.cached = fresh;
        }
        co_return fresh;
    } catch (...) {
        // A failure is not remembered: clearing the slot lets the next call start a new request,
        // while every current waiter gets the exception.
        OssState &after = ossState();
        if (after.inFlight && after.inFlight->sharesStateWith(outcome))
            after.inFlight.reset();
        throw;
    }
}

void OssClient::dropCredentials()
{
    // A token request still running answers its waiters but leaves nothing cached.
    ossState().cached.reset();
    ossState().inFlight.reset();
}

bool OssClient::hasCachedCredentials()
{
    return ossState().cached.has_value();
}

int OssClient::tokenRequestCount()
{
    return ossState().tokenRequests;
}

QString OssClient::bucketBaseUrl()
{
    QString host = Settings::ossBucketHost().trimmed();
    // Trailing slashes go because callers add their own "/" before the object path; a setting of
    // only slashes ends up empty.
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    if (host.isEmpty())
        return QString();
    if (!host.contains(QLatin1String("://")))
        host = QStringLiteral("https://") + host;
    const QUrl url(host, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !Settings::isAllowedEndpoint(url))
        return QString();
    return host;
}

QString OssClient::encodedObjectPath(const QString &objectName)
{
    QByteArray out;
    // Splitting keeps empty segments, so doubled slashes survive: "a b//c+d" becomes
    // "a%20b//c%2Bd".
    const QStringList segments = objectName.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (i > 0)
            out += '/';
        out += QUrl::toPercentEncoding(segments[i]);
    }
    return QString::fromLatin1(out);
}

QString OssClient::objectUrl(const QString &objectName)
{
    const QString base = bucketBaseUrl();
    return base.isEmpty() ? QString() : base + QLatin1Char('/') + encodedObjectPath(objectName);
}

QByteArray OssClient::httpDate(const QDateTime &moment)
{
    // The C locale keeps day and month names English whatever the user's language, and the quotes
    // make GMT literal text.
    return QLocale::c()
        .toString(moment.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
        .toLatin1();
}

QByteArray OssClient::stringToSign(const QByteArray &verb, const QByteArray &contentMd5,
                                   const QByteArray &contentType, const QByteArray &date,
                                   QList<QPair<QByteArray, QByteArray>> ossHeaders,
                                   const QByteArray &resource)
{
    // The list is a by-value copy, so names and values can be normalised and sorted here without
    // changing the headers the caller sends.
    for (auto &[name, value] : ossHeaders) {
        name = name.trimmed().toLower();
        value = value.trimmed();
    }
    std::sort(ossHeaders.begin(), ossHeaders.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    // An empty field still takes up its line: verb PUT with no MD5, type "t" and date "d" gives
    // "PUT\n\nt\nd\n".
    QByteArray out = verb + '\n' + contentMd5 + '\n' + contentType + '\n' + date + '\n';
    for (const auto &[name, value] : ossHeaders) {
        if (name.startsWith("x-oss-"))
            out += name + ':' + value + '\n';
    }
    out += resource;
    return out;
}

QByteArray OssClient::authorization(const QString &accessKeyId, const QString &accessKeySecret,
                                    const QByteArray &stringToSign)
{
    // Qt takes the message first and the key second; swapping them would still compile but give
    // another signature.
    const QByteArray mac =
        QMessageAuthenticationCode::hash(stringToSign, accessKeySecret.toUtf8(), QCryptographicHash::Sha1);
    return "OSS " + accessKeyId.toUtf8() + ':' + mac.toBase64();
}

QCoro::Task<QString> OssClient::putObject(QString objectName, QString filePath, QByteArray contentType,
                                          Progress progress)
{
    // Settings and object name are checked before anything is read or requested, so a bad
    // configuration costs no token request.
    const QString base = bucketBaseUrl();
    if (base.isEmpty())
        throw Error("the bucket host setting is empty or not allowed");
    const QString bucket = Settings::ossBucketName();
    if (bucket.isEmpty())
        throw Error("the bucket name setting is empty");
    if (objectName.isEmpty() || objectName.startsWith(QLatin1Char('/')))
        throw Error("the object name is empty or absolute");

    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw Error("the file to upload cannot be read");
    // The whole file is held in memory, since its MD5 must be known before the headers can be
    // signed.
    const QByteArray body = file.readAll();
    file.close();

    auto gettingCredentials = credentials();
    const OssCredentials creds = co_await std::move(gettingCredentials);

    // The default is filled in before signing because the signed type and the Content-Type header
    // must be identical.
    if (contentType.isEmpty())
        contentType = "application/octet-stream";
    const QByteArray md5 = QCryptographicHash::hash(body, QCryptographicHash::Md5).toBase64();
    // The date is taken once, after the wait for credentials, and used for both the signature and
    // the Date header.
    const QByteArray date = httpDate(app_clock::now());
    const QList<QPair<QByteArray, QByteArray>> ossHeaders = {
        {"x-oss-forbid-overwrite", "true"},
        {"x-oss-object-acl", "public-read"},
        {"x-oss-security-token", creds.securityToken.toUtf8()},
        {"x-oss-storage-class", "Standard"},
    };
    // The signed resource uses the raw name, unlike the request address below, which uses the
    // encoded one.
    const QByteArray resource = '/' + bucket.toUtf8() + '/' + objectName.toUtf8();
    const QByteArray signedText = stringToSign("PUT", md5, contentType, date, ossHeaders, resource);

    const QString url = base + QLatin1Char('/') + encodedObjectPath(objectName);
    // Taken as encoded: a tolerant parse would decode what the name needs kept ("%41" is not "A").
    QNetworkRequest request{QUrl::fromEncoded(url.toLatin1(), QUrl::StrictMode)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    request.setRawHeader("Content-MD5", md5);
    request.setRawHeader("Date", date);
    for (const auto &[name, value] : ossHeaders)
        request.setRawHeader(name, value);
    request.setRawHeader("Authorization",
                         authorization(creds.accessKeyId, creds.accessKeySecret, signedText));
    // The inactivity limit is TransferTimeout's (precise); Qt's coarse one is kept out of its way.
    request.setTransferTimeout(std::numeric_limits<int>::max());
    // A redirect is not followed, so the signed headers go to no other address; a 3xx answer fails
    // the status check below.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    // The reply is released through deleteLater because the coroutine may be resumed from one of
    // the reply's own signals, where deleting it directly is not allowed.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        TDDioInstance::instance().put(request, body), [](QNetworkReply *r) {
            if (r)
                r->deleteLater();
        });
    if (progress) {
        QObject::connect(reply.get(), &QNetworkReply::uploadProgress, reply.get(),
                         [progress](qint64 sent, qint64 total) { progress(sent, total); });
    }
    // One watch covers both directions, so the shorter of the two limits applies.
    const std::chrono::milliseconds limit = std::min(http_request::sendTimeout, http_request::receiveTimeout);
    TransferTimeout::watch(reply.get(), limit);
    auto waiter = qCoro(reply.get());
    co_await waiter.waitForFinished();

    // Without any HTTP answer the attribute is empty and toInt() gives 0, which is reported below
    // with the network error text.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Dropped before any throw, so the next upload asks for new credentials; this one is not
    // retried.
    if (status == 403)
        dropCredentials();
    if (TransferTimeout::timedOut(reply.get()))
        throw Error(QStringLiteral("the upload moved no data for %1 ms").arg(limit.count()).toStdString());
    if (status < 200 || status > 299) {
        // The status and the bucket's error code only: the reply may echo request headers.
        const QByteArray code = [&] {
            const QByteArray xml = reply->readAll();
            const qsizetype from = xml.indexOf("<Code>");
            const qsizetype to = xml.indexOf("</Code>");
            if (from < 0 || to <= from)
                return QByteArray();
            // The 6 is the length of "<Code>". In "<Code>AccessDenied</Code>" the tags start at 0
            // and 18, so 12 characters are taken from position 6.
            QByteArray c = xml.mid(from + 6, to - from - 6);
            c.truncate(64);
            // The code comes from the network, so it is cut to 64 bytes and everything but letters
            // and digits becomes "_" before it enters an error text.
            for (char &ch : c) {
                if (!std::isalnum(static_cast<unsigned char>(ch)))
                    ch = '_';
            }
            return c;
        }();
        if (status == 0)
            throw Error(QStringLiteral("the upload failed: %1").arg(reply->errorString()).toStdString());
        throw Error(QStringLiteral("the bucket answered HTTP %1%2")
                        .arg(status)
                        .arg(code.isEmpty() ? QString() : QStringLiteral(" ") + QString::fromLatin1(code))
                        .toStdString());
    }
    co_return url;
}
