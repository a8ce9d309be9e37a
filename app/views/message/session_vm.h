#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/http/base_response.h"
#include "app/utils/shared_outcome.h"
#include "app/views/message/session_entity.h"
#include "app/views/message/session_rows.h"

class SessionCache;

// The conversation list of the signed-in user (process-wide): restored from the local cache at sign-in,
// merged with the paged cloud sync, changed by senders, receivers and the conversation actions, kept in its
// fixed order (pinned first, newest first) with the total unread count. Every asynchronous step re-checks
// that its owner and epoch are still current and drops stale results; a conversation changed locally after
// a restore or sync began keeps its local state.
class SessionVm : public QObject {
    Q_OBJECT
public:
    // A quiet sync is due this long after the last one started.
    static constexpr std::chrono::seconds kSyncInterval{60};
    // A message counted unread within this long after a sync wrote its conversation may already be in the
    // service's count that the sync brought (the frame and the sync reply race): the service is asked once
    // more, and its answer holds.
    static constexpr std::chrono::seconds kSyncOverlap{10};

    // How one change reshapes the list, for a list model that must keep selections and scroll positions:
    // told before (listEditing) and after (listEdited) the list changes. Rows are indexes before the change
    // for `removal` and `move` (`to` is the index the row ends at), after it for `insertion`.
    enum class ListEdit { move, insertion, removal, layout, reset };
    Q_ENUM(ListEdit)

    using UidProvider = std::function<QString()>;
    using PageFetcher = std::function<QCoro::Task<BaseResponse>(
        QString uid, std::int64_t afterId, std::optional<std::int64_t> upperId, bool quiet, bool loading)>;

    static SessionVm &instance();
    // The name the rest of the app knows the singleton by.
    static SessionVm &sessionVm() { return instance(); }

    // The conversations in list order; looked up by id or cache key without a scan.
    const SessionRows &sessionList() const { return m_sessionList; }
    QString owner() const { return m_owner; }
    // Bumped by every clear so that work still running can tell its results are stale.
    quint64 generation() const { return m_epoch; }
    // The sum of the unread counts, muted conversations included.
    int totalFlagNum() const { return m_totalFlagNum; }
    bool migrationPending() const { return m_migrationPending; }
    bool isSyncRunning() const { return m_sync.has_value(); }
    // When the last sync run started (app clock, epoch ms); none after a clear.
    std::optional<std::int64_t> lastSyncStartedAt() const { return m_lastSyncStartedAt; }

    // The values a sender or receiver changes on one conversation. A text counts as given when it is
    // neither empty nor "null"; a number whenever it is set.
    struct SessionUpdate {
        std::optional<int> at;
        bool cleanMsg = false;
        int flagNumToAdd = 0;
        std::optional<int> joinVerifyCount;
        std::optional<QString> lastMsgNickname;
        // The last message's sender; it goes with lastMsgNickname (a name without an id clears the id, so
        // an earlier sender's id never stands beside a later sender's name).
        std::optional<QString> lastMsgUid;
        std::optional<QString> messageContent;
        std::optional<int> msgType;
        std::optional<QString> nickname;
        std::optional<qint64> time; // epoch milliseconds
    };
    // A conversation is its chat type and its id together: a group and a user may have the same id (the
    // service counts both from one number), and each is a row of its own. A missing chat type counts 0.
    //
    // Upserts the conversation (`id`, `chatType`): takes it out of the list (or makes a new unpinned one),
    // applies the given values, adds `flagNumToAdd` to its unread count, stamps its time (the given one,
    // else now unless the message is cleaned), puts it back directly below the pinned rows (a pinned one
    // at the top), records it in the cache, recounts the total and notifies.
    void updateSessions(const QString &id, int chatType, const SessionUpdate &values);
    // Replaces the conversation with the record's chat type and id by the record, or puts the record first;
    // records the change. Neither sorts nor notifies.
    void updateOrAddSession(const SessionEntity &record);
    // Removes the conversation once the service confirmed it; the cache keeps it as deleted.
    QCoro::Task<void> deleteSession(QString id, int chatType);
    // Sends the pin state the caller set on `record` (only its id and topping are read). The listed row's
    // pin changes at once and nothing else of it; a refusal puts the previous pin back everywhere and says
    // so.
    QCoro::Task<void> topSession(SessionEntity record);
    // Marks the conversation read at once; the service is told without waiting for it.
    void resetUnReadCount(const QString &id, int chatType);
    // Mutes or unmutes: the record, the per-conversation preference and the service. A refusal puts the
    // previous state back everywhere and says so.
    QCoro::Task<void> setMessageNotify(QString id, int chatType, bool muted);
    std::optional<SessionEntity> getSessionByToUid(const QString &id, int chatType) const;

    // Recounts the total from the conversations' unread counts; does not notify by itself.
    void getTotalFlagNum();
    // Pinned first, then the newest message, then the newest record id (stable for full ties).
    static QList<SessionEntity> sortSessionList(QList<SessionEntity> list);
    // Where a record with this pin state goes: 0 for "1", else just below the last pinned record.
    int getTopSessionIndex(const QString &topping) const;

    // Forgets the owner and every conversation, invalidates running work, clears the sync state and the
    // unread total, and notifies.
    void clearAll();
    // The cloud sync: restores the signed-in user's cache first, then joins the running run or starts one.
    // True only when a run completed.
    QCoro::Task<bool> getNewSessionList(bool leading, bool quiet = false);
    // Makes `userId` the owner of the list and restores its cached conversations once; an empty id clears.
    QCoro::Task<void> restoreForUser(std::optional<QString> userId);
    // Starts a quiet sync unless one runs, nobody is signed in, or one began less than kSyncInterval ago.
    void syncIfDue();

    // The one cache of the list.
    SessionCache &cache() { return *m_cache; }

    // Tests: who is signed in, and where pages come from (empty restores the defaults).
    void setUidProviderForTest(UidProvider provider);
    void setPageFetcherForTest(PageFetcher fetcher);
    // Tests: what a conversation cleared on the service does to the message store (default: ChatVM's
    // clearMessageList, targetId and newest-page reload).
    struct ChatStoreHooks {
        std::function<void(const QString &id, int chatType)> clearMessages;
        std::function<QString()> openConversationId;
        std::function<void()> reloadNewestPage;
        // The conversation a chat on screen reads live (default: ChatVM's visible conversation).
        std::function<bool(const QString &id, int chatType)> isReadOnScreen;
    };
    void setChatStoreHooksForTest(ChatStoreHooks hooks);

signals:
    void changed();
    void listEditing(SessionVm::ListEdit edit, int from, int to);
    void listEdited(SessionVm::ListEdit edit, int from, int to);
    // The values of rows first..last changed in place.
    void rowsUpdated(int first, int last);

private:
    SessionVm();
    ~SessionVm() override;

    QString currentUid() const;
    bool isCurrent(const QString &uid, quint64 epoch) const;
    int indexOf(const QString &id, int chatType) const;
    // A chat on screen reads this conversation's messages as they come.
    bool isReadOnScreen(const SessionEntity &record) const;
    void recordChange(const SessionEntity &record);
    // The same with the record's cache key at hand.
    void recordChange(const SessionEntity &record, const QString &cacheKey);
    // `fromService`: the records are the service's (a sync), not the local cache's.
    QList<SessionEntity> merge(QList<SessionEntity> incoming, std::int64_t version, bool fromService);
    // One more quiet sync, after the running one when one runs.
    void requestFollowUpSync();
    void replaceListSorted(QList<SessionEntity> list);
    void updateRow(int row);
    QCoro::Task<void> restoreCache(QString uid, quint64 epoch);
    QCoro::Task<bool> loadAllPages(QString uid, quint64 epoch, bool loading, bool quiet);
    void resetForTest();

    SessionRows m_sessionList;
    int m_totalFlagNum = 0;
    QString m_owner;
    quint64 m_epoch = 0;
    std::int64_t m_version = 0;
    QHash<QString, std::int64_t> m_localVersions;
    std::optional<SharedOutcome<void>> m_restore;
    std::optional<SharedOutcome<bool>> m_sync;
    std::optional<std::int64_t> m_lastSyncStartedAt;
    // When a sync last wrote each conversation (app clock, epoch ms).
    QHash<QString, std::int64_t> m_syncedAt;
    // A conversation's unread count as a sync brought it, while frames of the messages it counted may still
    // be on their way (within kSyncOverlap of the sync). `service` is the sync's count; `counted` what the
    // frames account for: the count before the sync (at most the service's), plus every frame since. The
    // messages of one conversation are stored and delivered in one order, so the service's count and the
    // frames seen are both counts of the same first messages: the row shows the larger, never the sum.
    struct UnreadOverlap {
        std::int64_t service = 0;
        std::int64_t counted = 0;
    };
    QHash<QString, UnreadOverlap> m_unreadOverlap;
    // The local version of each conversation's latest unread increment: a sync whose record lost to it may
    // have counted that message or not, and is asked again.
    QHash<QString, std::int64_t> m_unreadVersions;
    bool m_followUpSync = false;
    bool m_migrationPending = false;
    UidProvider m_uidProvider;
    PageFetcher m_pageFetcher;
    ChatStoreHooks m_chatHooks;
    std::unique_ptr<SessionCache> m_cache;
};
