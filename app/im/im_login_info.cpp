/*
 * Turns the login identity into a JSON object with three fixed keys.
 */
#include "app/im/im_login_info.h"

Json ImLoginInfo::toJson() const
{
    Json j = Json::object();
    j["loginUserId"] = loginUserId;
    j["loginToken"] = loginToken;
    j["firstLoginTime"] = firstLoginTime;
    return j;
}
