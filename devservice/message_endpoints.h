#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

#include "app/im/protocol.h"
#include "devservice/dev_service.h"

// The messaging side of the stand-in service: chat frames arriving on the IM side are checked, kept in an
// SQLite history and delivered to the sessions that should see them; the history, clear, delete, revoke
// and collection endpoints answer from that history. One instance per DevService, made with it (the IM
// side needs it before any HTTP request comes in).
//
// Frames, by typeu, from a session whose login was accepted (its login `from` is "<prefix>_<uid>" or the
// uid):
//   3   one-to-one message: kept, then sent as typeu 3 to every other session of the sender and every
//       session of the receiver (`to`), with `from` = the sender's session id and the sender's fp;
//   44  group message from a member: kept, then sent as typeu 45 to every session of every member, the
//       sender's included, with the body's parentFp set to the frame's fp (each delivery gets its own fp);
//   56  two-way clear: sent on to the peer's sessions when the dataContent is the sender's own uid;
//   59  read receipt: one-to-one, the peer's messages to the reader are marked read (readState 1); group,
//       the group's messages up to now count as read by the reader.
// A chat frame whose body `f` is not the session's user, or from a session that never logged in, is
// refused: not kept, not delivered, listed in refusals(). A fingerprint already kept is a resend of a
// frame that did arrive: neither kept nor delivered again.
//
// Every kept message updates both sides' conversation records through ConversationEndpoints: content,
// type, time, last sender, a new recordId; the receivers' unread count grows by one, the sender's stays.
//
// Endpoints (parameters as the client's chat API sends them):
//   GET  io-im/api/cloudMessages/getPage               loginId, fromId, chatType, fingerPrintOfProtocal,
//                                                      queryStatus, pageSize -> {"records": [...]} (page())
//   POST io-im/api/cloudMessagesRecord/clearMessages   fromId, loginId: hides the history so far from loginId
//   POST io-im/api/cloudMessages/deleteMessage         userId, destUid, fp ("a,b"), last*: hides those from
//                                                      userId and sets userId's conversation preview
//   POST io-im/api/messages/revokeMessage              uid, fp, groupId | toUid: the sender, or a group's
//                                                      owner or admin, removes it from everyone's history
//   POST io-im/api/cloudMessagesCollect/add, GET .../query (uid), GET .../delete (id)
//   GET  io-im/api/cloudMessages/getEsMessagesQuery    loginId, content, fromId, msgType, pageNum, pageSize
//                                                      -> a list of hits (search())
//
// HTTP replies travel plainly: {"status": 10000, "data": ..., "msg": ""}; a refusal is status 10001 with a
// message. The DevService's per-test scripts still override them.
class MessageEndpoints : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;
    static constexpr int kMaxPageSize = 100;
    static constexpr std::int64_t kStatusOk = 10000;
    static constexpr std::int64_t kStatusRefused = 10001;

    // IM typeu values the service reads or sends.
    static constexpr std::int64_t kChat = 3;
    static constexpr std::int64_t kGroupChatOut = 44;
    static constexpr std::int64_t kGroupChatIn = 45;
    static constexpr std::int64_t kTwoWayClear = 56;
    static constexpr std::int64_t kReadReceipt = 59;

    static MessageEndpoints &of(DevService &dev);
    ~MessageEndpoints() override;

    // Answers the history, clear, delete, revoke and collection endpoints; none for any other path.
    std::optional<DevService::Reply> handle(const DevService::Request &request);

    // ---- History ---------------------------------------------------------------------------------------
    // Where the history lives: a file path, or empty for memory (the default). Switching reopens it; a file
    // keeps what was stored in it before, memory starts empty. False when it cannot be opened (the history
    // is then back in memory, empty).
    bool setHistoryPath(const QString &path);
    QString historyPath() const { return m_path; }
    // The name of this instance's QtSql connection (unique per DevService), for readers in the same process
    // that want to run their own SELECTs over the "messages" table.
    QString connectionName() const { return m_connection; }
    // The "conversation" column of the messages table: one-to-one messages are filed under the pair of
    // users (either order), group messages under the group id.
    static QString conversationKey(int chatType, const QString &user, const QString &peerOrGroup);

    // One kept message. chatType 0: targetId is the receiver's uid; 2: the group id.
    struct Message {
        std::int64_t id = 0; // given by the history; ignored when storing
        QString fp;
        int chatType = 0;
        QString senderId;
        QString targetId;
        QString senderDisplayName;
        int msgType = 0;
        QString text;
        std::int64_t date = 0;
        int bubble = -1;
        QString parentFp;
        int readState = 0;
        bool revoked = false;
    };
    // Keeps messages without delivering them or touching conversations (fixtures, benchmarks); one
    // transaction. A fingerprint already kept is skipped. Answers how many were added.
    int storeMessages(const QList<Message> &messages);
    // What a kept message does to the conversation records: both sides' (a group's: every member's) row
    // shows it, and the receivers' unread count grows by one.
    void updateConversations(const Message &m);
    std::optional<Message> message(const QString &fp) const;
    int messageCount() const;
    // The history page `loginId` sees of the conversation `fromId` (peer uid or group id) as getPage answers
    // it: {"records": [...]}, newest first, at most pageSize records (outside 1..kMaxPageSize: kPageSize).
    // queryStatus 1: up to half a page newer than the anchor, the anchor, the rest older; 2: older than the
    // anchor; 3: newer than the anchor (the nearest ones). Without an anchor 1 and 2 give the newest page
    // and 3 an empty one; an anchor the user cannot see (unknown, revoked, deleted or cleared for them, in
    // another conversation) gives an empty page. Past either end the page is empty.
    Json page(const QString &loginId, const QString &fromId, int chatType, const QString &fingerprint,
              int queryStatus, int pageSize = kPageSize) const;
    // The history search as getEsMessagesQuery answers it: the messages `loginId` sees (in its one-to-one
    // conversations and the groups it is a member of; not revoked, deleted or cleared for it) of `msgType`
    // whose text contains `content` (an empty content matches every one), newest first, in pages of
    // pageSize (outside 1..kMaxPageSize: kSearchPageSize) numbered from 1.
    // Without `fromId`: one hit per conversation, the newest one's fields with resultCount the number of
    // hits in it. With `fromId` (a peer or group id): every hit of that conversation, resultCount 1.
    // Each hit: chatType, msgType, resultCount, dataId (the peer's uid as loginId sees it, or the group id),
    // date, text, fp, senderId, senderDisplayName.
    static constexpr int kSearchPageSize = 40;
    Json search(const QString &loginId, const QString &content, const QString &fromId, int msgType,
                int pageNum, int pageSize = kSearchPageSize) const;
    // Whether `reader` has read the message (one-to-one: it is the receiver and sent a read receipt; group:
    // a receipt for the group came after the message).
    bool readBy(const QString &fp, const QString &reader) const;

    // ---- Collections -------------------------------------------------------------------------------------
    // The records cloudMessagesCollect/add kept for `uid`, newest first, as the query endpoint answers them.
    QList<Json> collections(const QString &uid) const;
    // Keeps `record` exactly as given (a malformed one too: no id, a type that is no integer, ...) as `uid`'s
    // newest collection; a record without "uid" is filed under `uid`. Reached through the control side.
    void addCollectionRecord(const QString &uid, Json record);

    // ---- Frames to the clients
    // ----------------------------------------------------------------------------- A notice from the service
    // identity (Settings::imServiceId(), "0" when unset) to every session of `uid`: a data frame with QoS
    // true and a new fp. Answers the number of frames sent.
    int sendNotice(const QString &uid, std::int64_t typeu, const QString &dataContent);
    // Sends `frame` as given to every session of `uid` (`to` set to each session's id when empty). Recorded
    // for redeliver(). Answers the number of frames sent.
    int inject(const QString &uid, const Protocol &frame);
    // Sends again every frame this service delivered with `fp` (to `uid`'s sessions only, when given) to
    // the sessions its receiver has now, unchanged. Answers the number of frames sent.
    int redeliver(const QString &fp, const QString &uid = QString());

    struct Delivery {
        QString uid; // the receiving user
        Protocol frame;
    };
    // Every frame delivered (notices, relays, injections), in order; one entry per receiving user, or per
    // session for group messages (each member session's frame has its own fp).
    const QList<Delivery> &deliveries() const { return m_deliveries; }
    QList<Delivery> deliveriesTo(const QString &uid) const;

    struct Refusal {
        int connection = 0;
        Protocol frame;
        QString reason;
    };
    const QList<Refusal> &refusals() const { return m_refusals; }
    // Lists a frame from `connection` that the service would not take (the other IM endpoints' checks too).
    void refuse(int connection, const Protocol &frame, const QString &reason);
    // Sends `frame` on to every session of `uid` without asking for an acknowledgement, recorded among the
    // deliveries (signalling the service passes through without keeping it). Answers the frames sent.
    int relay(const QString &uid, const Protocol &frame) { return deliver(uid, frame, false); }

    // The IM connections logged in as `uid` (its desktop session id or the bare uid), ascending.
    QList<int> sessionsOf(const QString &uid) const;
    // The user a connection belongs to (empty before its login was accepted).
    QString userOf(int connection) const;

    // ---- Failure modes
    // ------------------------------------------------------------------------------------- A refused path
    // answers `status` with `msg` (plain) until allowed again, whichever built-in endpoint owns it (per-test
    // scripts still come first). Paths as the client sends them (e.g. "io-im/api/messages/revokeMessage").
    void refusePath(const QString &path, const QString &msg = QStringLiteral("服务繁忙，请稍后再试"),
                    std::int64_t status = kStatusRefused);
    void allowPath(const QString &path);
    QStringList refusedPaths() const;
    // Chat frames are still kept (and conversations updated) but nothing is delivered while set.
    void setDropRelays(bool drop) { m_dropRelays = drop; }
    bool dropsRelays() const { return m_dropRelays; }
    // While set, chat frames are stored and relayed but not acknowledged (a link cut before the
    // acknowledgement, as the sender sees it).
    void setHoldAcks(bool hold) { m_holdAcks = hold; }
    bool holdsAcks() const { return m_holdAcks; }
    // Acknowledgements sent for chat frames since the start (repeats included).
    int acknowledgementsSent() const { return m_acksSent; }
    // Back to no refusals and delivering.
    void resetFailures();
    // The refusal for a refused path, none otherwise (the DevService asks before its built-in endpoints).
    std::optional<DevService::Reply> refusedReply(const DevService::Request &request) const;

    // The clock of message dates (milliseconds since the epoch); tests inject one.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

signals:
    // A chat message was kept (after its frame passed the checks).
    void messageStored(const QString &fp);
    void frameRefused(const QString &reason);

private:
    explicit MessageEndpoints(DevService &dev);

    bool open(const QString &path);
    void close();
    void onDataFrame(int connection, const Protocol &frame);
    // Tells the sender that a chat frame asking for it (QoS) is stored.
    void acknowledge(int connection, const Protocol &frame);
    bool keep(const Message &m);
    // Sends to every session of `uid` except `skipConnection`; records one Delivery when any was sent, or
    // one per session when each session's frame gets its own fp (`ownFps`).
    int deliver(const QString &uid, Protocol frame, bool qos, int skipConnection = 0, bool ownFps = false);
    void markRead(const QString &reader, const QString &peer, const QString &gid);

    std::optional<DevService::Reply> searchMessages(const Json &params) const;
    std::optional<DevService::Reply> clearMessages(const Json &params);
    std::optional<DevService::Reply> deleteMessage(const Json &params);
    std::optional<DevService::Reply> revokeMessage(const Json &params);
    std::optional<DevService::Reply> addCollect(const Json &params);
    std::optional<DevService::Reply> queryCollect(const Json &params) const;
    std::optional<DevService::Reply> deleteCollect(const Json &params);

    DevService &m_dev;
    QString m_connection;
    QString m_path;
    QHash<QString, QPair<std::int64_t, QString>> m_refused; // path -> status, msg
    bool m_dropRelays = false;
    bool m_holdAcks = false;
    int m_acksSent = 0;
    QList<Delivery> m_deliveries;
    QList<Refusal> m_refusals;
    QList<Json> m_collections; // oldest first
    std::int64_t m_nextCollectId = 1;
    std::function<qint64()> m_clock;
};
