#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

#include "app/utils/json_util.h"

// The conversation list of the signed-in user (process-wide). The messaging core fills the local cache
// restore and the paged cloud sync; until then the list stays empty and a sync never completes.
class SessionVm : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kSyncInterval{60};

    static SessionVm &instance();
    // The name the rest of the app knows the singleton by.
    static SessionVm &sessionVm() { return instance(); }

    const QList<Json> &sessionList() const { return m_sessionList; }
    QString owner() const { return m_owner; }
    // Bumped by every clear so that a sync still running can tell its pages are stale.
    quint64 generation() const { return m_generation; }
    // The total unread count over all conversations.
    int totalFlagNum() const { return m_totalFlagNum; }

    // The values a sender or receiver changes on one conversation. A text counts as given when it is
    // neither empty nor "null"; a number whenever it is set.
    struct SessionUpdate {
        std::optional<int> at;
        std::optional<int> chatType;
        bool cleanMsg = false;
        int flagNumToAdd = 0;
        std::optional<int> joinVerifyCount;
        std::optional<QString> lastMsgNickname;
        std::optional<QString> messageContent;
        std::optional<int> msgType;
        std::optional<QString> nickname;
        std::optional<qint64> time; // epoch milliseconds
    };
    // Upserts the first conversation with `id`: takes it out of the list (or makes a new unpinned one),
    // applies the given values, adds `flagNumToAdd` to its unread count, stamps its time (the given one,
    // else now unless the message is cleaned), puts it back directly below the pinned rows (a pinned one
    // at the top), recounts the total and notifies.
    void updateSessions(const QString &id, const SessionUpdate &values);
    // Recounts the total from the conversations' unread counts; does not notify by itself.
    void getTotalFlagNum();
    // Where a record with this pin state goes: 0 for "1", else just below the last pinned record.
    int getTopSessionIndex(const QString &topping) const;

    // Forgets the owner and every conversation, invalidates running syncs, clears the sync state and the
    // unread total, and notifies.
    void clearAll();
    // Answers true when a complete cloud sync finished; false at once when nobody is signed in.
    QCoro::Task<bool> getNewSessionList(bool leading, bool quiet = false);
    // Makes `userId` the owner of the list and restores its cached conversations; an empty id clears.
    QCoro::Task<void> restoreForUser(std::optional<QString> userId);
    // Starts a quiet sync unless one runs or one began less than kSyncInterval ago.
    void syncIfDue();

signals:
    void changed();

private:
    SessionVm() = default;

    QList<Json> m_sessionList;
    QString m_owner;
    quint64 m_generation = 0;
    int m_totalFlagNum = 0;
    bool m_syncRunning = false;
    std::optional<std::chrono::steady_clock::time_point> m_lastSyncStart;
};
