#pragma once

#include <QString>

#include <optional>

#include "app/provider/authed_info.h"
#include "app/utils/json_util.h"

// One pending friend request: the user who asked. Besides the usual keys the request's message is in
// the record's ex1 and its time (epoch milliseconds as text) in ex10.
class AddFriendEntity {
public:
    std::optional<AuthedInfo> friends;

    // "friends" is read when present and not null; a record that does not read makes the entity
    // unreadable (none, with `error` naming why). Anything but an object is unreadable too.
    static std::optional<AddFriendEntity> fromJson(const Json &json, QString *error = nullptr);
    // {"friends": record} only when a record is held, else {}.
    Json toJson() const;
};
