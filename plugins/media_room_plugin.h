#pragma once

#include "engine/services/media_room_service.h"

class PluginRegistrar;

// Real-time media rooms. This build carries no media backend, so the room reports itself unavailable and the
// app shows calls and meetings as not supported instead of failing half-way.
class MediaRoomPlugin : public MediaRoomService {
public:
    static void registerWith(PluginRegistrar &registrar);

    bool available() const override { return false; }
    QString unavailableReason() const override;
};
