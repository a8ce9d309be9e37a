#include "runner/register_plugins.h"

#include "engine/plugin_registrar.h"
#include "engine/services/audio_playback_service.h"
#include "engine/services/audio_recording_service.h"
#include "engine/services/connectivity_service.h"
#include "engine/services/file_selection_service.h"
#include "engine/services/location_service.h"
#include "engine/services/media_room_service.h"
#include "engine/services/permission_service.h"
#include "engine/services/url_launcher_service.h"

#include <QUrl>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

namespace register_plugins_test {

namespace {

TEST(RunnerPlugins, EveryPlatformServiceTheAppLooksUpIsThere)
{
    PluginRegistrar registrar;
    RegisterPlugins(registrar);
    EXPECT_EQ(registrar.registeredPlugins().size(), 9);
    EXPECT_NE(registrar.service<AudioPlaybackService>(), nullptr);
    EXPECT_NE(registrar.service<ConnectivityService>(), nullptr);
    EXPECT_NE(registrar.service<FileSelectionService>(), nullptr);
    EXPECT_NE(registrar.service<LocationService>(), nullptr);
    EXPECT_NE(registrar.service<PermissionService>(), nullptr);
    EXPECT_NE(registrar.service<AudioRecordingService>(), nullptr);
    EXPECT_NE(registrar.service<UrlLauncherService>(), nullptr);

    // Calls need a media backend this build does not have: the room says so instead of failing later.
    const auto room = registrar.service<MediaRoomService>();
    ASSERT_NE(room, nullptr);
    EXPECT_FALSE(room->available());
    EXPECT_FALSE(room->unavailableReason().isEmpty());
}

TEST(RunnerPlugins, DesktopPermissionsAndLinks)
{
    PluginRegistrar registrar;
    RegisterPlugins(registrar);
    const auto permissions = registrar.service<PermissionService>();
    for (const auto kind : {PermissionService::Kind::Storage, PermissionService::Kind::Location,
                            PermissionService::Kind::Overlay}) {
        EXPECT_EQ(QCoro::waitFor(permissions->check(kind)), PermissionService::Status::Granted);
        EXPECT_EQ(QCoro::waitFor(permissions->request(kind)), PermissionService::Status::Granted);
    }
    EXPECT_FALSE(permissions->openSettings());

    const auto links = registrar.service<UrlLauncherService>();
    struct Case {
        const char *url;
        bool launchable;
    };
    for (const Case c :
         {Case{"https://telvi.example/a?b=1", true}, Case{"mailto:someone@telvi.example", true},
          Case{"", false}, Case{"just words", false}}) {
        EXPECT_EQ(links->canLaunch(QUrl(QString::fromUtf8(c.url))), c.launchable) << c.url;
    }
    // A link that cannot be launched is refused without reaching the desktop.
    EXPECT_FALSE(QCoro::waitFor(links->launch(QUrl())));
}

} // namespace

} // namespace register_plugins_test
