#pragma once

#include <QString>

#include <cstdint>

#include <qcoro/qcorotask.h>

#include "app/utils/json_util.h"

class ChatRecord;

// Rules for messages that leave this client.
class MessageHelp {
public:
    // Nesting of replies and merged forwards beyond which content is refused unchecked.
    static constexpr int kMaxLocationCheckDepth = 32;
    // The IM typeu of a read receipt.
    static constexpr std::int64_t kReadReceiptTypeu = 59;

    // False when the message is a location message or contains one: a reply quoting one, or a merged
    // forward holding one, at any depth. The desktop client shows locations but never sends them.
    static bool canSendContent(std::int64_t type, const QString &content);
    // The same with the type as the JSON gives it: a number or its decimal text.
    static bool canSendContent(const Json &type, const Json &content);

    // Whether (type, content) is or holds a location message; content of replies and merged forwards is
    // decoded and searched. Content that is not JSON of the expected shape holds none; nesting of
    // kMaxLocationCheckDepth or more counts as holding one.
    static bool _containsLocation(const Json &type, const Json &content, int depth);

    // Send status of a local echo whose frame the IM connection did not write (ChatRecord::sendStatus).
    static constexpr int kSendFailed = 2;

    // A one-to-one chat message: conversation update, local echo, then the frame (typeu 3, asking for the
    // service's acknowledgement). Answers whether the frame was written; when it was, the echo shows
    // "sending" until MessageDelivery hears the acknowledgement; when it was not, the echo is marked
    // kSendFailed and a toast says so. A refused content or an empty peer id does nothing and answers false.
    static QCoro::Task<bool> sendMessage(QString peerUid, QString name, QString content, std::int64_t type,
                                         QString parentFp = QString());
    // The group twin (typeu 44 to "0").
    static QCoro::Task<bool> sendGroupMessage(QString groupId, QString groupName, QString content,
                                              std::int64_t type, QString parentFp = QString());
    // Only the frame, for a record the caller already shows under `fingerprint`.
    static QCoro::Task<bool> sendMessageToServerOnly(QString peerUid, QString content, std::int64_t type,
                                                     QString fingerprint, int bubble,
                                                     QString parentFp = QString());
    static QCoro::Task<bool> sendGroupMessageToServerOnly(QString groupId, QString content, std::int64_t type,
                                                          QString fingerprint, int bubble,
                                                          QString parentFp = QString());
    // Sends a failed record again under its own fingerprint and body (chatType 2 = group, else one-to-one);
    // the record waits for the acknowledgement again. Answers whether the frame was written.
    static QCoro::Task<bool> resendMessage(ChatRecord record, QString conversationId, int chatType);
    // Call signals (typeu 18 and 17) and the two-way history clear (typeu 56): best effort.
    static bool sendRefuseCallMessage(const QString &peerUid);
    static bool sendCallMessage(const QString &peerUid, const QString &callJson);
    static bool sendFriendRevoke(const QString &peerUid);

    // The read receipt of a conversation: toUid for a one-to-one chat, groupId for a group (the other one
    // empty). One frame to the service ("0") under a new fingerprint; answers whether the IM connection
    // wrote it. Best effort: nothing is kept for a resend.
    static bool sendReadMessage(const QString &toUid, const QString &groupId);
};
