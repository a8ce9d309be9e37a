#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

#include "app/views/contact/entity/add_friend_entity.h"

// The friend requests waiting for the signed-in user's answer, as the new-friends page shows them. Owned by
// that page; the pending-request badge lives in the friend cache, which a load brings up to date.
class ContactViewModel : public QObject {
    Q_OBJECT
public:
    explicit ContactViewModel(QObject *parent = nullptr);

    // None before the first successful load.
    const std::optional<QList<AddFriendEntity>> &requests() const { return m_requests; }

    // Loads the pending requests (toast and loading overlay on). A reply with data replaces the list, sets
    // the cache's pending count to its length and notifies; a failure, a reply without data, or data that is
    // no list of requests changes nothing.
    QCoro::Task<void> getNewFriendList();
    // Drops every request of `uid` in one change; answers how many went.
    int removeRequestsOf(const QString &uid);

signals:
    void changed();

private:
    std::optional<QList<AddFriendEntity>> m_requests;
};
