#pragma once

#include <QString>

#include <optional>

#include "app/utils/json_util.h"

// One pickable entry of a people picker: a person (friend, member, followed user) or a conversation.
struct SearchUserEntity {
    // Group members only.
    std::optional<QString> avatar;
    // The entry's identity: a user id, or a conversation's id (the peer's user id or the group id).
    QString fakeUid;
    // Conversation entries only: the group id of a group conversation, "" for a one-to-one one.
    std::optional<QString> groupId;
    QString nickname;
    // A friend's phone; "" for a followed user; none for members and conversations.
    std::optional<QString> phone;
    // "A".."Z" or "#"; none for conversations.
    std::optional<QString> indexLetter;
    bool check = false;
    // Never set by a picker; written as null.
    std::optional<QString> avatarUpdateTime;

    // avatar, fakeUid, nickname, indexLetter, phone, check, groupId, avatarUpdateTime, in this order.
    Json toJson() const;
};
