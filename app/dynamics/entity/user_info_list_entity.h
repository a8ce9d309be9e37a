#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

// One user of a page of people (followed users, fans).
struct UserInfoListDetailEntity {
    QString userId;
    QString userAvatarFileName;
    QString nickname;
    QString sign;
    QString isSub;
    // Index letter of the nickname (derived, never written).
    QString firstLetter;

    static UserInfoListDetailEntity fromJson(const Json &json);
};

// A page of users. Read tolerantly: missing or mistyped keys give their defaults, ids may come as
// numbers; an element of "lists" that is not an object is skipped.
struct UserInfoListEntity {
    std::int64_t count = 0;
    std::int64_t pageNo = 0;
    std::int64_t pageSize = 0;
    Json extend;
    QList<UserInfoListDetailEntity> lists;

    // None only when `json` is not an object.
    static std::optional<UserInfoListEntity> fromJson(const Json &json, QString *error = nullptr);
};
