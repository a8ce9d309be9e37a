#pragma once

#include <QString>

#include <optional>

#include "app/utils/json_util.h"

// The login request. Callers set the fields of their kind of login; ApiLogin::login sets the device
// fields. toJson writes the service's keys in its fixed order: the "always" keys even when null, the
// others only when set.
class LoginInfo {
public:
    std::optional<QString> loginName;
    std::optional<QString> clientVersion;
    std::optional<QString> loginPsw;
    std::optional<QString> osType;
    std::optional<QString> deviceType;
    std::optional<QString> loginType;
    std::optional<QString> deviceCode;
    std::optional<QString> invitCode;
    std::optional<bool> loginOnly;
    std::optional<bool> registrationOnly;
    std::optional<QString> registerPassword;

    Json toJson() const;
};
