#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

#include "app/utils/json_util.h"
#include "app/views/chat/entity/chat_record.h"

// The signed-in user's chat messages whose media has not gone out yet, kept in the preferences so an
// image still uploading, or failed, survives closing the chat, logging out and restarting. One JSON list
// of whole record maps per user.
//
// Changes to one user's list run strictly one after another in the order they were asked for, each
// reading what the previous one left (a chain per preference key); different users' lists do not wait for
// each other. Reads wait for the changes asked for before them.
class ChatVideoPendingStore {
public:
    ChatVideoPendingStore() = delete;

    static inline const char kKeySuffix[] = "chatVideoPendingRecords";
    // Stored texts of this length or more are decoded off the UI thread.
    static constexpr qsizetype kBackgroundDecodeLength = 65536;

    // Stores the record under its sender's key (the signed-in user's when it has none), replacing the
    // element with its fingerprint or appending. False at once for a record without fingerprint, and when
    // the list could not be written.
    static QCoro::Task<bool> upsert(ChatRecord record);
    static QCoro::Task<void> remove(QString fingerprint, std::optional<QString> userId = std::nullopt);
    // Marks the element failed (send status 2).
    static QCoro::Task<void> markFail(QString fingerprint, std::optional<QString> userId = std::nullopt);
    // Send status 0 and the progress clamped to 0..100.
    static QCoro::Task<void> updateProgress(QString fingerprint, int progress,
                                            std::optional<QString> userId = std::nullopt);
    // The records of one conversation (group: chatType 2 and gId; otherwise chatType not 2 and destUid),
    // oldest first. Never throws: what cannot be read is skipped or ends the reading.
    static QCoro::Task<std::vector<ChatRecord>> getRecords(std::optional<QString> targetId, int chatType,
                                                           std::optional<QString> userId = std::nullopt);

    // The preference key of a user: "<id>_chatVideoPendingRecords", or the suffix alone for an empty id.
    static QString _userKey(const std::optional<QString> &userId);
    // Keys whose change chain has work queued (tests).
    static int pendingChains();

private:
    // Changes the list in place; answers whether anything changed.
    using Change = std::function<bool(Json &list)>;
    static QCoro::Task<bool> _modify(QString key, Change change);
    static QCoro::Task<Json> _readRows(QString key);
    static Json _decodeRows(const QString &text);
    // The index of the first map element with that fingerprint, or -1.
    static int _findFingerprint(const Json &list, const QString &fingerprint);
    static QCoro::Task<void> _update(QString fingerprint, std::optional<QString> userId, Json fields);
};
