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
#include "engine/services/video_playback_service.h"
#include "engine/services/video_processing_service.h"
#include "runner/media_plugin_module.h"
#include "tests/support/foundations_task_runner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

namespace register_plugins_test {

namespace {

TEST(RunnerPlugins, EveryPlatformServiceTheAppLooksUpIsThere)
{
    PluginRegistrar registrar;
    const auto media = std::make_shared<MediaPluginModule>(QStringLiteral(RUNNER_MEDIA_MODULE));
    RegisterPlugins(registrar, media);
    EXPECT_EQ(registrar.registeredPlugins(),
              (QStringList{"audio_playback", "network_connectivity", "file_selection", "webrtc_media",
                           "geolocation", "media_room", "permissions", "audio_recording", "url_launcher",
                           "video"}));
    EXPECT_NE(registrar.service<ConnectivityService>(), nullptr);
    EXPECT_NE(registrar.service<FileSelectionService>(), nullptr);
    EXPECT_NE(registrar.service<LocationService>(), nullptr);
    EXPECT_NE(registrar.service<UrlLauncherService>(), nullptr);
    EXPECT_FALSE(media->isLoaded()) << "the media plugins are loaded before anything asks for them";

    // The first lookup of one of them loads the module once, for all three.
    const auto playback = registrar.service<AudioPlaybackService>();
    ASSERT_NE(playback, nullptr) << media->errorString().toStdString();
    EXPECT_TRUE(media->isLoaded());
    EXPECT_EQ(playback->state(), AudioPlaybackService::State::Stopped);
    EXPECT_NE(registrar.service<AudioPlayerFactory>(), nullptr);
    ASSERT_NE(registrar.service<AudioPlayerFactory>()->createPlayer(), nullptr);
    EXPECT_NE(registrar.service<PermissionService>(), nullptr);
    EXPECT_NE(registrar.service<AudioRecordingService>(), nullptr);
    EXPECT_NE(registrar.service<VideoProcessingService>(), nullptr);
    ASSERT_NE(registrar.service<VideoPlayerFactory>(), nullptr);
    EXPECT_NE(registrar.service<VideoPlayerFactory>()->createPlayer(), nullptr);
    EXPECT_EQ(registrar.service<AudioPlaybackService>(), playback);

    // The rooms come from the module too, and run where the media client's binary sits beside it.
    const auto room = registrar.service<MediaRoomService>();
    ASSERT_NE(room, nullptr);
#ifdef RUNNER_MEDIA_ROOMS
    EXPECT_TRUE(room->available());
    EXPECT_EQ(room->unavailableReason(), QString());
    // A room of the media client: leaving before joining is a plain no-op, not the stand-in's refusal.
    const auto made = room->createRoom({});
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->state(), MediaRoom::State::disconnected);
    foundations_test::run(made->disconnect());
#else
    // A build without the media client: the room says so instead of failing later.
    EXPECT_FALSE(room->available());
    EXPECT_EQ(room->unavailableReason(), QStringLiteral("桌面端暂不支持音视频通话"));
#endif
}

// A copy of the module with no media client beside it: rooms are unavailable with the sentence the app shows,
// the reason is said once on stderr, and a room's join fails as unavailable. A process of its own: the real
// module, loaded by another test, keeps the client for the rest of its process.
TEST(RunnerPlugins, WithoutTheMediaClientBesideTheModuleRoomsAreUnavailable)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QTemporaryDir folder;
            const QString path = folder.filePath(QStringLiteral("media.so"));
            std::string failed;
            const auto check = [&failed](bool ok, const char *what) {
                if (!ok)
                    failed += std::string(what) + "; ";
            };
            check(QFile::copy(QStringLiteral(RUNNER_MEDIA_MODULE), path), "the module copied");
            PluginRegistrar registrar;
            const auto media = std::make_shared<MediaPluginModule>(path);
            RegisterPlugins(registrar, media);
            testing::internal::CaptureStderr();
            const auto room = registrar.service<MediaRoomService>();
            check(room != nullptr, "a room service");
            if (room) {
                check(!room->available() && !room->available(), "unavailable, asked twice");
                check(room->unavailableReason() == QStringLiteral("桌面端暂不支持音视频通话"), "the reason");
                QString type;
                QString message;
                const auto made = room->createRoom({});
                try {
                    foundations_test::run(
                        made->connect(QStringLiteral("ws://127.0.0.1:9/livekit"), QStringLiteral("t")));
                } catch (const MediaRoomError &error) {
                    type = error.typeName();
                    message = error.message();
                }
                check(type == QStringLiteral("unavailable"), "the join's error type");
                check(message == QStringLiteral("桌面端暂不支持音视频通话"), "the join's message");
            }
            const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());
#ifdef RUNNER_MEDIA_ROOMS
            check(said.count(QStringLiteral("media rooms unavailable")) == 1, "one diagnostics line");
            check(said.contains(folder.filePath(QStringLiteral("livekit/"))), "the line names the folder");
#else
            check(!said.contains(QStringLiteral("media rooms unavailable")), "no diagnostics line");
#endif
            std::fprintf(stderr, "failed: %s\n", failed.c_str());
            std::exit(failed.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "failed: \n");
}

// Without the module the program still starts: its three plugins' services are missing (the app reads that as
// no sound, no recording, no device), the others are there, and the failure is said once.
TEST(RunnerPlugins, AMissingMediaModuleLeavesOnlyItsServicesMissing)
{
    QTemporaryDir empty;
    PluginRegistrar registrar;
    const QString path = empty.filePath(QStringLiteral("media.so"));
    const auto media = std::make_shared<MediaPluginModule>(path);
    RegisterPlugins(registrar, media);
    testing::internal::CaptureStderr();
    EXPECT_EQ(registrar.service<AudioPlaybackService>(), nullptr);
    EXPECT_EQ(registrar.service<AudioPlayerFactory>(), nullptr);
    EXPECT_EQ(registrar.service<PermissionService>(), nullptr);
    EXPECT_EQ(registrar.service<AudioRecordingService>(), nullptr);
    EXPECT_EQ(registrar.service<VideoProcessingService>(), nullptr);
    // The video players are not the module's: they run in the video host.
    EXPECT_NE(registrar.service<VideoPlayerFactory>(), nullptr);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(media->isLoaded());
    EXPECT_TRUE(media->errorString().contains(path));
    EXPECT_EQ(QString::fromStdString(said).count(QStringLiteral("Cannot load the media plugins")), 1) << said;
    EXPECT_NE(registrar.service<ConnectivityService>(), nullptr);
    EXPECT_NE(registrar.service<UrlLauncherService>(), nullptr);

    EXPECT_EQ(MediaPluginModule::defaultPath(),
              QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/media.so")));
    EXPECT_EQ(MediaPluginModule::pathIn(QStringLiteral("/opt/telvi/data")),
              QStringLiteral("/opt/telvi/data/media.so"));
}

TEST(RunnerPlugins, DesktopPermissionsAndLinks)
{
    PluginRegistrar registrar;
    RegisterPlugins(registrar, std::make_shared<MediaPluginModule>(QStringLiteral(RUNNER_MEDIA_MODULE)));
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
