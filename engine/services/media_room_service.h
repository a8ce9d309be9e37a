#pragma once

#include <QString>

#include <memory>

#include "engine/engine_export.h"
#include "engine/services/media_room.h"

// Real-time audio/video rooms for calls, meetings and live rooms. Where no media backend can run, the
// service says so (available() false, with a reason for the user) and its rooms fail to connect with the
// error "unavailable".
class ENGINE_EXPORT MediaRoomService {
public:
    virtual ~MediaRoomService() = default;

    virtual bool available() const = 0;
    // Why the service is unavailable, for the user; empty when available.
    virtual QString unavailableReason() const = 0;

    // A new room, not connected yet. The default is a room whose connect fails with "unavailable" and the
    // service's reason.
    virtual std::unique_ptr<MediaRoom> createRoom(const MediaRoom::RoomOptions &options);
};
