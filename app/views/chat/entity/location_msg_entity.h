#pragma once

#include <QString>

#include <optional>

#include "app/utils/json_util.h"

// The body of a location message (type 8): a shared place or a shared raw position. Coordinates arrive as
// numbers or as texts holding numbers; either way they are kept as real numbers.
class LocationMsgEntity {
public:
    std::optional<QString> locationCover;
    std::optional<QString> title;
    std::optional<QString> address;
    std::optional<double> longitude;
    std::optional<double> latitude;
    // "wgs84" for a raw position; anything else (or nothing) means the map service's GCJ-02 system.
    std::optional<QString> coordinateSystem;

    // Throws ChatJsonError when `json` is not an object. A key holding a value of the wrong kind reads as
    // absent: a sender's mistake in one field should not cost the whole card.
    static LocationMsgEntity fromJson(const Json &json);
    // The five keys always (null for an absent value), "coordinateSystem" only when present.
    Json toJson() const;

    static bool validCoordinates(std::optional<double> latitude, std::optional<double> longitude);
    bool isCoordinateShare() const;

    // A number as a real; a text spelling a decimal or exponent-form number (blanks around it allowed) as
    // that number; anything else as absent.
    static std::optional<double> _readCoordinate(const Json &value);
};
