#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

// The one way a screen opens another user's profile: the own profile page for the signed-in user, else
// the profile page with the cached friend record or, for someone not cached, the record fetched from the
// service (nothing opens when that fails). The profile page receives the record as a FriendRecord (the
// cached object itself for a friend) and `srcFrom`: 0 default, 1 from a group context (with its group
// id), 2 from a personal card, 4 from a one-to-one chat.
class FriendInfoRouter {
public:
    static QCoro::Task<void> goToFriendInfo(QWidget *context, QString uid, int srcFrom = 0,
                                            std::optional<QString> gId = std::nullopt);
};
