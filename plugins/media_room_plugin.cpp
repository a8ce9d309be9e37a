/*
 * Answers whether media rooms can run and creates them on the media client's binary. The
 * availability checks and createRoom go through client(), which loads the binary on first use and
 * remembers the outcome. When the client is unusable, or TELVI_MEDIA_FFI_ROOMS is not defined,
 * createRoom falls back to the base class's version.
 */
#include "plugins/media_room_plugin.h"

#include "engine/plugin_registrar.h"

#ifdef TELVI_MEDIA_FFI_ROOMS
#include "plugins/media_devices.h"
#include "plugins/media_ffi/ffi_client.h"
#include "plugins/media_ffi/ffi_media_room.h"
#endif

MediaRoomPlugin::MediaRoomPlugin(QString binaryFolder) : m_binaryFolder(std::move(binaryFolder)) {}

void MediaRoomPlugin::registerWith(PluginRegistrar &registrar, const QString &binaryFolder)
{
    registrar.registerService<MediaRoomService>(std::make_shared<MediaRoomPlugin>(binaryFolder));
}

FfiClient *MediaRoomPlugin::client() const
{
#ifdef TELVI_MEDIA_FFI_ROOMS
    if (!m_tried) {
        // Set before the load, so a failure is remembered too: later calls return null without
        // trying the binary again.
        m_tried = true;
        // The reason goes to the diagnostics once, from the loader; the user gets the sentence below.
        m_client = FfiClient::load(m_binaryFolder, nullptr);
    }
#endif
    return m_client;
}

bool MediaRoomPlugin::available() const
{
#ifdef TELVI_MEDIA_FFI_ROOMS
    const FfiClient *ffi = client();
    // Asked afresh on each call, because a client that loaded well can still panic or close later.
    return ffi && !ffi->panicked() && !ffi->closed();
#else
    return false;
#endif
}

QString MediaRoomPlugin::unavailableReason() const
{
    return available() ? QString() : QStringLiteral("桌面端暂不支持音视频通话");
}

std::unique_ptr<MediaRoom> MediaRoomPlugin::createRoom(const MediaRoom::RoomOptions &options)
{
#ifdef TELVI_MEDIA_FFI_ROOMS
    if (available()) {
        FfiMediaRoom::Devices devices;
        devices.microphone = [] { return std::make_unique<QtAudioInput>(); };
        devices.camera = [](const QString &deviceId) { return std::make_unique<QtCameraInput>(deviceId); };
        devices.speaker = [] { return std::make_unique<QtAudioOutput>(); };
        devices.cameras = [] { return media_devices::videoInputs(); };
        return std::make_unique<FfiMediaRoom>(client(), options, std::move(devices));
    }
#endif
    return MediaRoomService::createRoom(options);
}
