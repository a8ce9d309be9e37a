/*
 * Builds the JSON body of a login request from whichever fields the caller has set.
 */
#include "app/views/auth/entity/login_info.h"

namespace {

// Only an unset field becomes null; an empty string is a value and is written as an empty JSON
// text.
Json textOrNull(const std::optional<QString> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

} // namespace

Json LoginInfo::toJson() const
{
    Json json = Json::object();
    json["loginName"] = textOrNull(loginName);
    json["clientVersion"] = textOrNull(clientVersion);
    json["loginPsw"] = textOrNull(loginPsw);
    // The service still reads these two keys; the desktop never has values for them.
    json["deviceInfo"] = nullptr;
    json["osType"] = textOrNull(osType);
    if (deviceType)
        json["deviceType"] = *deviceType;
    json["deviceID"] = nullptr;
    json["loginType"] = textOrNull(loginType);
    json["deviceCode"] = textOrNull(deviceCode);
    json["invitCode"] = textOrNull(invitCode);
    // The test asks whether the flag was set, not what it holds, so false is written too.
    if (loginOnly)
        json["loginOnly"] = *loginOnly;
    if (registrationOnly)
        json["registrationOnly"] = *registrationOnly;
    if (registerPassword)
        json["registerPassword"] = *registerPassword;
    return json;
}
