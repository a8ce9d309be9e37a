#pragma once

#include <QString>

#include "engine/services/media_room_service.h"

class FfiClient;
class PluginRegistrar;

// Real-time media rooms on the media client's binary in `binaryFolder` (data/livekit beside the media
// plugins' module). The binary is loaded when the app first asks about rooms, not when the module loads:
// where it is missing or cannot be loaded, or has panicked during this run, the service is unavailable and
// the app shows calls and meetings as not supported instead of failing half-way. Builds without the media
// client are always unavailable.
class MediaRoomPlugin : public MediaRoomService {
public:
    explicit MediaRoomPlugin(QString binaryFolder);
    static void registerWith(PluginRegistrar &registrar, const QString &binaryFolder);

    bool available() const override;
    QString unavailableReason() const override;
    std::unique_ptr<MediaRoom> createRoom(const MediaRoom::RoomOptions &options) override;

private:
    // The binary's client, loaded at the first call; null where it cannot run.
    FfiClient *client() const;

    QString m_binaryFolder;
    // Unused in builds without the media client.
    [[maybe_unused]] mutable bool m_tried = false;
    [[maybe_unused]] mutable FfiClient *m_client = nullptr;
};
