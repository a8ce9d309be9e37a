#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// The device's position, for sharing a location.
class LocationService {
public:
    struct Position {
        double latitude = 0;
        double longitude = 0;
        double accuracyMeters = -1; // negative when unknown
        QDateTime timestamp;
    };

    virtual ~LocationService() = default;

    // False when positioning is switched off or unavailable on this machine.
    virtual bool serviceEnabled() const = 0;
    // The current position, or nullopt when none can be had within `timeoutMs`.
    virtual QCoro::Task<std::optional<Position>> currentPosition(int timeoutMs) = 0;
};
