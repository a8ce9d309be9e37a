#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include "app/utils/json_util.h"

// The friend list, its index letters and the count of unhandled friend requests (process-wide). The
// contacts subsystem fills the loading from the service; until then they stay empty.
class FriendVm : public QObject {
    Q_OBJECT
public:
    static FriendVm &instance();
    // The name the rest of the app knows the singleton by.
    static FriendVm &friendVm() { return instance(); }

    const QList<Json> &friendList() const { return m_friendList; }
    int unhandledFriendRequestCount() const { return m_unhandledFriendRequestCount; }
    const QMap<QString, QList<Json>> &letterIndex() const { return m_letterIndex; }

    void clearAll();
    // Sets the number of pending friend requests (after the user handled some) and notifies.
    void resetUnhandledFriendRequestCount(int count);
    // Reloads the friend list; a call while a reload runs does nothing.
    QCoro::Task<void> getFriendList();
    QCoro::Task<void> getUnhandledFriendRequestCount();

signals:
    void changed();

private:
    FriendVm() = default;

    QList<Json> m_friendList;
    QMap<QString, QList<Json>> m_letterIndex;
    int m_unhandledFriendRequestCount = 0;
    bool m_loadingFriends = false;
};
