#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

#include "app/utils/json_util.h"

// Short-lived upload credentials handed out by the service's token endpoint. The secret and the token are
// never written anywhere: no log line, no error text, no toast carries them.
struct OssCredentials {
    QString accessKeyId;
    QString accessKeySecret;
    QString securityToken;
    QDateTime expiration; // UTC

    // {"AccessKeyId", "AccessKeySecret", "SecurityToken", "Expiration" (ISO-8601 UTC)}; none (with the
    // reason in `error`, naming keys only) when a field is missing, empty or of another kind.
    static std::optional<OssCredentials> fromJson(const Json &json, QString *error = nullptr);
};

// The app's object-storage client. Credentials come from the token endpoint bound at consent time (an
// ordinary API request, so it carries the user's headers); they are cached until kRefreshMargin before
// they expire, and every upload waiting meanwhile shares one token request. Objects are put into the
// bucket of the settings with the V1 header signature:
//
//   Authorization: OSS <AccessKeyId>:<Base64(HMAC-SHA1(AccessKeySecret, StringToSign))>
//   StringToSign = VERB \n Content-MD5 \n Content-Type \n Date \n CanonicalizedOssHeaders
//                  "/" bucket "/" object
//
// where the object in the signed resource is the raw UTF-8 name while the request line carries it encoded
// (encodedObjectPath), as the bucket decodes the path before it checks the signature;
// CanonicalizedOssHeaders are the lower-cased x-oss- headers sorted by name, one "name:value\n" each.
// Every failure is an Error whose text names what went wrong and never a secret.
class OssClient {
public:
    // The endpoint cannot serve: not an absolute http(s) address with a host, or not one the settings allow
    // (plain http only for loopback hosts).
    class EndpointError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };
    // An upload or a credentials request failed.
    class Error : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // Cached credentials are renewed once they are this close to their expiry.
    static constexpr std::chrono::seconds kRefreshMargin{300};

    // Binds the token endpoint (replacing an earlier one, which drops cached credentials). Throws
    // EndpointError and keeps the previous binding when `url` cannot serve.
    static void bindTokenEndpoint(const QString &url);
    // The bound endpoint; empty before the first binding.
    static QString tokenEndpoint();
    static bool isBound() { return !tokenEndpoint().isEmpty(); }

    // Valid credentials: the cached ones while they are more than kRefreshMargin from expiry (on app_clock),
    // else the answer of one token request that concurrent callers share. Throws Error when unbound or
    // when the endpoint gives none.
    static QCoro::Task<OssCredentials> credentials();
    // Forgets the cached credentials (the bucket refused them, or the user signed out).
    static void dropCredentials();
    static bool hasCachedCredentials();

    // (bytes sent, total bytes) as the transfer reports them.
    using Progress = std::function<void(qint64 sent, qint64 total)>;
    // Puts the file at `filePath` as `objectName` (public-read, never overwriting, standard class) and
    // answers its public URL. A refusal (403) drops the cached credentials. A transfer that moves no byte
    // for the pipeline's time-out fails. Throws Error.
    static QCoro::Task<QString> putObject(QString objectName, QString filePath, QByteArray contentType,
                                          Progress progress = {});

    // The bucket host of the settings as an address ("https://" added when it names no scheme); empty
    // when the setting is empty or not allowed (plain http only for loopback).
    static QString bucketBaseUrl();
    // bucketBaseUrl() + "/" + the object's path on the wire (encodedObjectPath).
    static QString objectUrl(const QString &objectName);
    // The object name as it stands in a request line: each "/"-separated segment percent-encoded as UTF-8,
    // everything but letters, digits, "-", ".", "_" and "~" encoded (so space, "+", "%", "?" and "#" too),
    // the "/" between segments kept. The signature's resource keeps the name itself.
    static QString encodedObjectPath(const QString &objectName);

    // The pieces of the signature, public for the tests that compute it independently.
    static QByteArray httpDate(const QDateTime &moment);
    static QByteArray stringToSign(const QByteArray &verb, const QByteArray &contentMd5,
                                   const QByteArray &contentType, const QByteArray &date,
                                   QList<QPair<QByteArray, QByteArray>> ossHeaders,
                                   const QByteArray &resource);
    static QByteArray authorization(const QString &accessKeyId, const QString &accessKeySecret,
                                    const QByteArray &stringToSign);

    // Token requests sent since the process reset (tests and the bench read it).
    static int tokenRequestCount();
};
