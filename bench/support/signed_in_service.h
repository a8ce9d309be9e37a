#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

#include "app/app_init_config.h"
#include "app/app_wiring.h"
#include "app/provider/user_info_vm.h"
#include "app/utils/in_memory_secure_store.h"
#include "app/utils/sp_util.h"
#include "devservice/account_endpoints.h"
#include "devservice/dev_service.h"

// What a benchmark against the in-process service sets up: a home of its own, offscreen windows, the service
// started and the app pointed at it, one signed-in user.
namespace bench_support {

// Before the application object: the home, data, cache and temporary folders inside `home`, no display.
inline void useHome(const QTemporaryDir &home)
{
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/share")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
    qputenv("TMPDIR", home.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Who is signed in: the user and the token the service gave them.
struct SignedInUser {
    QString uid;
    QString phone;
    QString token;
};

// The client's half of a signed-in start, without a service of its own: the app pointed at the service at
// `apiBaseUrl` and `imEndpoint`, its preferences in `home`, and `user` signed in with the token that service
// gave. A client in a process of its own calls this with what the process running the service passed it.
inline void signInClient(const QTemporaryDir &home, const QString &apiBaseUrl, const QString &imEndpoint,
                         const SignedInUser &user)
{
    qputenv("TELVI_API_BASE_URL", apiBaseUrl.toUtf8());
    qputenv("TELVI_IM_ENDPOINT", imEndpoint.toUtf8());
    app_wiring::install();
    SpUtil::resetForTest(home.filePath(QStringLiteral("prefs.ini")), std::make_unique<InMemorySecureStore>());
    AppInitConfig::instance().initDio();
    Json me{{"user_uid", user.uid.toStdString()}, {"nickname", "Bench"}, {"phone", user.phone.toStdString()}};
    me["token"] = user.token;
    UserInfoVm::instance().updateUserInfo(*AuthedInfo::fromJson(me));
    AppInitConfig::instance().updateBaseMap(user.uid, user.token);
}

// Starts a service and signs `uid` in against it; none when it cannot start.
inline std::unique_ptr<DevService> startSignedIn(const QTemporaryDir &home, const QString &uid,
                                                 const QString &phone)
{
    auto service = std::make_unique<DevService>();
    if (service->start() == 0)
        return nullptr;
    const QString token = AccountEndpoints::of(*service).addUser(uid, phone, QStringLiteral("pw-123456"),
                                                                 QStringLiteral("Bench"));
    signInClient(home, service->baseUrl(), service->imEndpoint(), {uid, phone, token});
    return service;
}

} // namespace bench_support
