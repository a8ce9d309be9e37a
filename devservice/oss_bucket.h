#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

#include "devservice/dev_service.h"

// The object storage of the stand-in service: the token endpoint that hands out short-lived upload
// credentials, and a bucket on the same address (the bucket-host setting names it in tests and in
// scripts/run). One instance per DevService, made on first use.
//
//   GET io-user/api/file/token   {"status": 10000, "data": {AccessKeyId, AccessKeySecret, SecurityToken,
//                                Expiration (ISO-8601 UTC)}}; refused: status 10001 "获取上传凭证失败"
//   PUT /<object>                checks the V1 signature ("OSS id:signature" over the request as sent and
//                                "/<bucket name>/<object>", the object being the request line's path
//                                decoded; the date line is x-oss-date when sent, else Date: neither gives
//                                403 AccessDenied, one more than kMaxSkew off the clock 403
//                                RequestTimeTooSkewed), that the id was issued, that
//                                x-oss-security-token is its token and that it has not expired (403
//                                otherwise), Content-MD5 when sent (400); refuses to replace an object when
//                                x-oss-forbid-overwrite is "true" (409); stores the object with its type and
//                                ACL
//   GET /<object>[?x-oss-process=...]  the stored object (processing parameters are ignored); with one
//                                "Range: bytes=..." the part asked for, 206 with Content-Range (416 for a
//                                range past the end), as players probe and seek
//   GET devservice/oss/objects         control: [{key, contentType, size, acl}] (loopback clients only)
//
// Error replies are the storage's XML <Error><Code>...</Code></Error>; the bucket never echoes credentials.
class OssBucket : public QObject {
    Q_OBJECT
public:
    static inline const char kTokenPath[] = "io-user/api/file/token";
    static inline const char kObjectsPath[] = "devservice/oss/objects";
    static constexpr std::chrono::seconds kDefaultLifetime{3600};
    // How far a signed request's date may be from the bucket's clock, either way.
    static constexpr std::chrono::minutes kMaxSkew{15};

    static OssBucket &of(DevService &dev);

    // Answers the token endpoint, object PUTs and GETs of stored objects; none for anything else.
    std::optional<DevService::Reply> handle(const DevService::Request &request);

    struct Object {
        QByteArray contentType;
        QByteArray content;
        QByteArray acl;
        QByteArray storageClass;
    };
    std::optional<Object> object(const QString &key) const;
    QStringList objectKeys() const;
    int objectCount() const { return int(m_objects.size()); }
    void clearObjects() { m_objects.clear(); }
    // Stores an object as an upload would (seeded files, e.g. voice messages).
    void putObject(const QString &key, Object object) { m_objects.insert(key, std::move(object)); }

    // Switches.
    // The token endpoint refuses.
    void setTokenRefused(bool refused) { m_tokenRefused = refused; }
    // Credentials expire the moment they are issued.
    void setExpireAtOnce(bool atOnce) { m_expireAtOnce = atOnce; }
    void setTokenLifetime(std::chrono::seconds lifetime) { m_lifetime = lifetime; }
    // Every PUT is refused with 403 AccessDenied.
    void setRefusePuts(bool refuse) { m_refusePuts = refuse; }
    // PUT replies are held (DevService::releaseHeld sends them); a held PUT is not stored.
    void setHoldPuts(bool hold) { m_holdPuts = hold; }
    // Forgets every issued credential (a later PUT with one is refused).
    void revokeCredentials() { m_issued.clear(); }

    // The clock of issuing, expiry and the date check (UTC); tests inject one.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    int tokenRequests() const { return m_tokenRequests; }
    // PUTs answered 2xx, and PUTs refused (any 4xx).
    int putsAccepted() const { return m_putsAccepted; }
    int putsRefused() const { return m_putsRefused; }
    // The secrets issued so far (tests look for them where they must not be).
    QStringList issuedSecrets() const;

private:
    explicit OssBucket(DevService &dev);

    QDateTime now() const;
    DevService::Reply issueToken();
    DevService::Reply put(const DevService::Request &request, const QString &key);
    static DevService::Reply objectReply(const Object &object, const QByteArray &range);
    static DevService::Reply error(int status, const char *code, const char *message);

    struct Issued {
        QString secret;
        QString token;
        QDateTime expiration;
    };

    DevService &m_dev;
    QHash<QString, Object> m_objects;
    QHash<QString, Issued> m_issued; // by AccessKeyId
    int m_nextId = 0;
    int m_tokenRequests = 0;
    int m_putsAccepted = 0;
    int m_putsRefused = 0;
    bool m_tokenRefused = false;
    bool m_expireAtOnce = false;
    bool m_refusePuts = false;
    bool m_holdPuts = false;
    std::chrono::seconds m_lifetime = kDefaultLifetime;
    std::function<QDateTime()> m_clock;
};
