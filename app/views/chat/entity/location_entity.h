#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <optional>

#include "app/utils/json_util.h"

// One place the user can attach to a post: its name, the address line under it, its coordinates (degrees)
// and, when the picker was asked for one, a PNG picture of the map around it.
struct LocationEntity {
    QString locationName;
    QString locationArea;
    double longitude = 0;
    double latitude = 0;
    std::optional<QByteArray> image;

    // Whether this place is the raw position rather than a named place (a GpsLocationEntity).
    bool gps = false;

    // {"locationName", "longitude", "latitude", "locationArea", "image" (Base64 text or null)}.
    Json toJson() const;
};

// The raw position as a place: "当前位置", the coordinates as its address line (latitude first, six
// decimals each), never a picture.
struct GpsLocationEntity : LocationEntity {
    GpsLocationEntity(double latitude, double longitude);
    // The coordinates as the picker shows and stores them: "<latitude>, <longitude>", six decimals each.
    static QString coordinateText(double latitude, double longitude);
};

Q_DECLARE_METATYPE(LocationEntity)
