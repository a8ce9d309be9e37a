#pragma once

#include <QString>

#include <optional>

#include "app/app_init_config.h"
#include "app/provider/user_info_vm.h"
#include "devservice/control_endpoints.h"
#include "devservice/dev_service.h"

// Users with real accounts on a test's devservice (password "pw"), and the client signed in as one of them,
// as the room tests try the service as new users would.
namespace account_users {

struct User {
    QString uid;
    QString nickname;
    QString token;
};

inline User add(DevService &dev, const char *uid, const char *phone, const char *nickname)
{
    User u{QString::fromLatin1(uid), QString::fromUtf8(nickname), {}};
    u.token = ControlEndpoints::of(dev).addUser(u.uid, QString::fromLatin1(phone), QStringLiteral("pw"),
                                                u.nickname);
    return u;
}

// The client is now signed in as `u`: its requests carry u's id and token.
inline void signInAs(const User &u, std::optional<QString> sex = std::nullopt)
{
    AuthedInfo info;
    info.user_uid = u.uid;
    info.nickname = u.nickname;
    info.user_sex = std::move(sex);
    info.token = u.token;
    UserInfoVm::instance().updateUserInfo(info);
    AppInitConfig::instance().updateBaseMap(u.uid, u.token);
}

} // namespace account_users
