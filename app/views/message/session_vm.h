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
