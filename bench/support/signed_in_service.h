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

// Starts a service and signs `uid` in against it; none when it cannot start.
inline std::unique_ptr<DevService> startSignedIn(const QTemporaryDir &home, const QString &uid,
                                                 const QString &phone)
{
    auto service = std::make_unique<DevService>();
    if (service->start() == 0)
        return nullptr;
    qputenv("TELVI_API_BASE_URL", service->baseUrl().toUtf8());
    qputenv("TELVI_IM_ENDPOINT", service->imEndpoint().toUtf8());
    app_wiring::install();
    SpUtil::resetForTest(home.filePath(QStringLiteral("prefs.ini")), std::make_unique<InMemorySecureStore>());
    AppInitConfig::instance().initDio();
    const QString token = AccountEndpoints::of(*service).addUser(uid, phone, QStringLiteral("pw-123456"),
                                                                 QStringLiteral("Bench"));
    Json me{{"user_uid", uid.toStdString()}, {"nickname", "Bench"}, {"phone", phone.toStdString()}};
    me["token"] = token;
    UserInfoVm::instance().updateUserInfo(*AuthedInfo::fromJson(me));
    AppInitConfig::instance().updateBaseMap(uid, token);
    return service;
}

} // namespace bench_support
