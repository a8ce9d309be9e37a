/*
 * Writes a place as JSON and builds the place that stands for a raw position.
 */
#include "app/views/chat/entity/location_entity.h"
#include "l10n/s.h"

Json LocationEntity::toJson() const
{
    Json j = Json::object();
    j["locationName"] = locationName;
    j["longitude"] = longitude;
    j["latitude"] = latitude;
    j["locationArea"] = locationArea;
    // Base64 is plain ASCII, so the Latin-1 step loses nothing.
    j["image"] = image ? Json(QString::fromLatin1(image->toBase64())) : Json(nullptr);
    return j;
}

GpsLocationEntity::GpsLocationEntity(double latitude, double longitude)
{
    locationName = S::current()->location_current();
    locationArea = coordinateText(latitude, longitude);
    this->latitude = latitude;
    this->longitude = longitude;
    gps = true;
}

QString GpsLocationEntity::coordinateText(double latitude, double longitude)
{
    // Latitude 39.9 and longitude 116.4 give "39.900000, 116.400000"; without an L in the
    // placeholder the decimal sign is a point in every locale.
    return QStringLiteral("%1, %2").arg(latitude, 0, 'f', 6).arg(longitude, 0, 'f', 6);
}
