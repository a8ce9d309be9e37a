#pragma once

#include <QString>

#include <cstdint>

#include "app/utils/json_util.h"

// Identity of the IM login: the user's IM session id and token, plus the first-login time that the
// login reply hands back.
struct ImLoginInfo {
    QString loginUserId;
    QString loginToken;
    std::int64_t firstLoginTime = 0;

    // {"loginUserId", "loginToken", "firstLoginTime"} in this order.
    Json toJson() const;
};
