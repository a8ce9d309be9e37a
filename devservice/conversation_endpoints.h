#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

#include "devservice/dev_service.h"

// The conversation side of the stand-in service: each user's conversation records, the paged conversation
// sync, the five conversation changes (mute, delete, pin, read, create), the app announcement and the
// pending message removals. One instance per DevService, made on first use.
//
// Every record carries a recordId from one counter shared by all users; any change of a record gives it the
// next id, so a sync that pages by recordId sees each conversation once, in its latest state. Records are
// never dropped: a deleted conversation stays with "deleted": true.
//
// With a data file (useDataFile) the conversations and both counters outlive the process: the changes an
// HTTP request made are written before its reply goes out, any other change at the next turn of the event
// loop (changes of one turn together), and at the latest when the endpoints go away. The announcement and
// the pending removals are not kept.
//
// Replies travel plainly: {"status": 10000, "data": ..., "msg": ""}. A refusal is status 10001 with a
// message. Per-test scripts of the DevService (setReply, queueReply, setHandler) still override these; a
// handler may call handle() to get the built-in reply and then change it (hold it, edit it).
class ConversationEndpoints : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageSize = 200;

    static ConversationEndpoints &of(DevService &dev);

    // Answers the conversation, announcement and cleanup endpoints; none for any other path.
    std::optional<DevService::Reply> handle(const DevService::Request &request);

    // ---- Conversations, in process ----
    // Adds `owner`'s conversation, or replaces the one with the same chatType (missing counts 0) and id.
    // The stored record has every key of the wire form (missing ones null; topping "0", nodisturb 0,
    // unreadEntries 0 and deleted false unless given), a cloudId, and the next recordId, which is answered.
    std::int64_t putConversation(const QString &owner, const Json &record);
    // A conversation is its chat type and id (user and group ids are counted from one number and meet);
    // without a chat type, the first conversation with the id is meant.
    //
    // Sets the given keys on `owner`'s conversation and gives it the next recordId, which is answered; none
    // when there is no such conversation.
    std::optional<std::int64_t> changeConversation(const QString &owner, const QString &id,
                                                   const Json &changes,
                                                   std::optional<std::int64_t> chatType = std::nullopt);
    // `owner`'s conversation, as stored.
    std::optional<Json> conversation(const QString &owner, const QString &id,
                                     std::optional<std::int64_t> chatType = std::nullopt) const;
    // All of `owner`'s records (deleted ones too) in ascending recordId.
    QList<Json> conversations(const QString &owner) const;
    // The last recordId given out (0 before any).
    std::int64_t lastRecordId() const { return m_lastRecordId; }

    // ---- Kept between runs ----
    static constexpr int kFileVersion = 1;
    // Loads the conversations `file` holds (when it exists) in place of the ones held now, and keeps every
    // change in it from now on. False with `error` set when the file cannot be read as a conversation file;
    // nothing changes then and the file is left as it is.
    bool useDataFile(const QString &file, QString *error = nullptr);
    QString dataFile() const { return m_dataFile; }
    // Writes what changed at once instead of at the next turn of the event loop. False when the write
    // failed (the change stays pending).
    bool flush();

    // Changes each sync page's data (an object with records, upperId, nextId, hasMore) before it goes out:
    // for contract violations. Empty = pages as computed.
    using PageEditor = std::function<void(const DevService::Request &, Json &data)>;
    void setPageEditor(PageEditor editor) { m_pageEditor = std::move(editor); }

    // ---- Announcement ----
    // The data of io-user/api/appTopAnnouncement/queryInfo/1 ({} until set).
    void setAnnouncement(const Json &announcement) { m_announcement = announcement; }

    // ---- Pending message removals ----
    // The entries io-user/api/messageCleanup/pending serves, in order, as given (malformed ones included).
    // A request answers from the first entry whose id (number or decimal text) is above afterId, at most
    // the page limit of them; entries without such an id go along where they stand.
    void setCleanupEntries(const QList<Json> &entries) { m_cleanup = entries; }
    void addCleanupEntry(const Json &entry) { m_cleanup.append(entry); }
    // Entries per answer (kPageSize by default).
    void setCleanupPageLimit(int limit) { m_cleanupLimit = limit; }

private:
    explicit ConversationEndpoints(DevService &dev);
    ~ConversationEndpoints() override;

    // A conversation changed: written at the next turn of the event loop when there is a data file.
    void changed();
    bool load(const QString &file, QString *error);
    bool save() const;

    Json *find(const QString &owner, const QString &id, std::optional<std::int64_t> chatType);
    void stamp(Json &record);
    std::optional<DevService::Reply> syncPage(const DevService::Request &request, const Json &params);
    DevService::Reply cleanupPage(const Json &params) const;

    DevService &m_dev;
    // By owner, in the order the conversations were first put.
    QHash<QString, QList<Json>> m_conversations;
    std::int64_t m_lastRecordId = 0;
    std::int64_t m_lastCloudId = 0;
    PageEditor m_pageEditor;
    Json m_announcement = Json::object();
    QList<Json> m_cleanup;
    int m_cleanupLimit = kPageSize;
    QString m_dataFile;
    bool m_dirty = false;
    bool m_saveQueued = false;
};
