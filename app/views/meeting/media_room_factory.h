#pragma once

#include <QString>

#include <exception>
#include <memory>

#include "engine/services/media_room.h"

// Where calls, meetings and live rooms get their media rooms: the registered media service, or, where none
// is registered, a room that fails to connect as "unavailable".
namespace media_room_factory {

std::unique_ptr<MediaRoom> create(const MediaRoom::RoomOptions &options);

// Why no room can connect here, for the user; empty when the media service can run rooms.
QString unavailableReason();

// The type a log names a failure by: a room's own error type, else the exception's type name. Never the
// message, which may quote what the server said.
QString errorType(std::exception_ptr error);

} // namespace media_room_factory
