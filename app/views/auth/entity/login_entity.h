#pragma once

#include <QString>

#include <optional>

#include "app/provider/authed_info.h"
#include "app/utils/json_util.h"
#include "app/views/auth/entity/update_info.h"

// The decrypted data of a login reply. The service sends both members as JSON texts (strings holding
// JSON), not as nested objects.
class LoginEntity {
public:
    std::optional<UpdateInfo> update_info;
    std::optional<AuthedInfo> authed_info;

    // A member that is missing or null leaves its field unset. A member present as anything but a text, a
    // text that is not a JSON object, or an object that is not a valid record is a type error: none, with
    // `error` naming the member and the reason (never the member's content, which holds credentials).
    static std::optional<LoginEntity> fromJson(const Json &json, QString *error = nullptr);
    // Both members as nested objects, each only when set.
    Json toJson() const;
};
