#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <functional>
#include <optional>

#include "app/utils/json_util.h"

class QTcpServer;
class QTcpSocket;
class ImService;

// A local stand-in for the service on loopback: the HTTP API with the "newData" envelope, and the IM
// WebSocket at "/websocket" (upgrades are handed to its ImService). Tests start it in-process, script
// replies per path and read what the client sent.
class DevService : public QObject {
    Q_OBJECT
public:
    struct FormPart {
        QString name;
        std::optional<QString> fileName; // set for file parts
        QByteArray contentType;
        QByteArray content;
    };

    struct Request {
        QByteArray method;
        QString path;      // decoded, without the leading "/", e.g. "io-user/api/appConfig/get"
        QByteArray target; // the request line's target as sent (path and query, still encoded)
        QUrlQuery query;
        QList<QPair<QByteArray, QByteArray>> headers; // in the order received, names lower-cased
        QByteArray body;
        std::optional<Json> json;            // the body when it is JSON
        std::optional<QString> newDataPlain; // the decrypted "newData" text, as sent (key order kept)
        std::optional<Json> newData;         // the same, decoded
        QList<FormPart> parts;               // multipart bodies
        QHostAddress peer;                   // the client's address

        QByteArray header(const QByteArray &name) const;
        bool hasHeader(const QByteArray &name) const;
        QList<QByteArray> headerNames() const;
        // A text field of a multipart body, none when absent.
        std::optional<QString> field(const QString &name) const;
        // The effective parameters: decoded newData, else the JSON body, else the query as an object.
        Json params() const;
        // The same as the request log shows them: secrets redacted (see redacted()).
        Json loggedParams() const;
    };

    struct Reply {
        int status = 200;
        QByteArray reason; // empty = the standard phrase
        QByteArray contentType = "application/json";
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        // Held replies are sent only by releaseHeld().
        bool hold = false;
        // The connection is dropped without any reply (a service that died mid-request).
        bool abort = false;
    };

    // Returns none to let the next handler (or the built-in endpoints) answer.
    using Handler = std::function<std::optional<Reply>(const Request &)>;

    explicit DevService(QObject *parent = nullptr);
    ~DevService() override;

    // Listens on `address` (127.0.0.1 by default); port 0 picks a free one. Answers the port, 0 on failure.
    quint16 start(quint16 port = 0, const QHostAddress &address = QHostAddress::LocalHost);
    void stop();
    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>" (no closing "/").
    QString baseUrl() const;
    // "ws://127.0.0.1:<port>/websocket".
    QString imEndpoint() const;

    // The payload key the envelope uses (defaults to Settings::payloadKey() at each use).
    void setPayloadKey(const QByteArray &key) { m_key = key; }
    QByteArray payloadKey() const;

    // Scripted replies. A queued reply answers one request of the path; then the path's fixed reply or
    // handler answers, then the built-in endpoints, else 404.
    void setReply(const QString &path, const Reply &reply);
    void queueReply(const QString &path, const Reply &reply);
    void setHandler(const QString &path, Handler handler);
    void clearScripts();

    // Reply builders.
    static Reply jsonReply(const Json &body, int status = 200);
    static Reply textReply(const QByteArray &body, const QByteArray &contentType = "text/plain",
                           int status = 200);
    // {"status": status, "data": encrypt(JSON text of data) or null, "msg": encrypt(msg)}.
    Reply envelopeReply(std::int64_t status, const std::optional<Json> &data,
                        const QString &msg = QString()) const;
    // {"status": status, "data": data, "msg": msg} as given.
    static Reply plainReply(std::int64_t status, const Json &data,
                            const std::optional<QString> &msg = QString());

    // A parameter as text: a string as it is, any other value as its JSON text, the empty text when the
    // parameter is missing or null (or `params` is no object).
    static QString paramText(const Json &params, const char *key);

    // What the request log shows in place of a secret value.
    static inline const char kRedacted[] = "[redacted]";
    // Whether a parameter of this name carries a secret: a password, a token, a credential or a
    // verification code (the key is matched without regard to case).
    static bool isSecretKey(const QString &key);
    // `value` with the value of every secret key replaced by kRedacted, in objects at any depth and in
    // arrays; null values stay null. Everything else is kept as it is.
    static Json redacted(const Json &value);

    QString encrypt(const QString &plain) const;
    QString decrypt(const QString &cipher) const;

    // Built-in endpoint state.
    // app configuration: the value for a key; `enciphered` sends the text form enciphered, else as
    // {"content": value}.
    void setAppConfig(const QString &key, const Json &value, bool enciphered = true);
    // The records getFriendsInfo answers, by user id.
    void setUserRecord(const QString &uid, const Json &record);
    std::optional<Json> userRecord(const QString &uid) const;
    void setRealNameFlag(const QString &uid, const Json &flag);

    // The content check of outgoing messages (io-im/api/messages/messageCheck) passes everything until
    // this switch makes it refuse with status 30004 and `message`.
    void setMessageCheckRefused(bool refused, const QString &message = QStringLiteral("安全内容检查不合法"));
    // The file uploads (io-user/api/common/file/upload and uploadBatch) store what they get until this
    // switch makes them refuse with status 10001 and `message`.
    void setUploadRefused(bool refused, const QString &message = QStringLiteral("上传失败"));

    // A file kept by the upload endpoints, served by GET at its URL.
    struct StoredFile {
        QString fileName;
        QByteArray contentType;
        QByteArray content;
        QString model; // the "model" field it came with
    };
    // The file answered under `url` (as the upload answered it), none when no upload gave that URL.
    std::optional<StoredFile> uploadedFile(const QString &url) const;
    int uploadedFileCount() const { return int(m_files.size()); }

    // Held replies.
    int heldCount() const;
    // Sends the held replies, oldest first; `max` < 0 releases all of them.
    void releaseHeld(int max = -1);
    // Every reply of `path` is held from now on, whichever handler gives it, until unheld.
    void holdPath(const QString &path);
    // Stops holding `path`; what is held already stays held.
    void unholdPath(const QString &path);
    bool holdsPath(const QString &path) const { return m_heldPaths.contains(path); }
    // Sends the held replies of `path`, oldest first (`max` < 0: all); answers how many were sent.
    int releaseHeld(const QString &path, int max = -1);
    QStringList heldPaths() const;

    // Recorded requests.
    const QList<Request> &requests() const { return m_requests; }
    QList<Request> requestsFor(const QString &path) const;
    std::optional<Request> lastRequest(const QString &path = QString()) const;
    void clearRequests() { m_requests.clear(); }

    // The IM side.
    ImService &im();

signals:
    void requestReceived(const QString &path);

private:
    struct Connection;
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    bool tryHandOffUpgrade(QTcpSocket *socket);
    void handleRequest(QTcpSocket *socket, Request request, bool keepAlive);
    std::optional<Reply> builtIn(const Request &request);
    std::optional<Reply> chatBuiltIn(const Request &request);
    // Keeps the file part and answers the URL it is served at.
    QString storeFile(const FormPart &part, const QString &model);
    void send(QTcpSocket *socket, const Reply &reply, bool keepAlive);

    QTcpServer *m_server = nullptr;
    ImService *m_im = nullptr;
    quint16 m_port = 0;
    QHostAddress m_address;
    QByteArray m_key;
    QHash<QString, QList<Reply>> m_queued;
    QHash<QString, Reply> m_fixed;
    QHash<QString, Handler> m_handlers;
    QHash<QString, QPair<Json, bool>> m_appConfig;
    QHash<QString, Json> m_users;
    QHash<QString, Json> m_realName;
    bool m_messageCheckRefused = false;
    bool m_uploadRefused = false;
    QString m_uploadRefusal;
    QString m_messageCheckRefusal;
    QHash<QString, StoredFile> m_files; // by path below the base URL
    int m_nextFile = 0;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    struct Held {
        QPointer<QTcpSocket> socket;
        Reply reply;
        bool keepAlive;
        QString path;
    };
    QList<Held> m_held;
    QSet<QString> m_heldPaths;
    QList<Request> m_requests;
};
