#pragma once

#include <QString>

#include <optional>

#include "app/utils/json_util.h"

// One member of a group as the member list gives it.
struct GroupMemberInfoEntity {
    QString user_uid;
    QString nickname;
    QString userAvatarFileName;
    int isAdmin = 0; // 1 admin
    // Index letter of the nickname (derived, never written).
    QString firstLetter;

    // Tolerant: missing or mistyped keys give their defaults (ids may come as numbers). None only for a
    // value that is not an object.
    static std::optional<GroupMemberInfoEntity> fromJson(const Json &json, QString *error = nullptr);
};
