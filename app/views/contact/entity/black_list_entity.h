#pragma once

#include <QString>

#include <optional>

#include "app/utils/json_util.h"

// One blocked user as the service's black list gives it.
struct BlackListEntity {
    std::optional<QString> nickname;
    std::optional<QString> account;
    std::optional<QString> avatar;
    std::optional<QString> friendUserUid; // whom an unblock names
    std::optional<QString> phone;
    std::optional<QString> toUid; // whose profile opens

    // Every key is optional; a missing, null or mistyped value is absent (an id sent as a number reads as
    // its text). Only a value that is no object fails.
    static std::optional<BlackListEntity> fromJson(const Json &json, QString *error = nullptr);
    // The six keys in the order above, absent ones as null.
    Json toJson() const;
};
