#pragma once

#include <QString>

// Real-time audio/video rooms for calls and meetings. Desktop builds without a media backend report the
// service as unavailable, and the app shows calls as not supported.
class MediaRoomService {
public:
    virtual ~MediaRoomService() = default;

    virtual bool available() const = 0;
    // Why the service is unavailable, for the user; empty when available.
    virtual QString unavailableReason() const = 0;
};
