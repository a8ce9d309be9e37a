#pragma once

#include <QString>
#include <QUrl>

#include <optional>

class LocationMsgEntity;

// What the desktop shows of a location message: its title and address without bare coordinate pairs, a
// WGS-84 point for the tile map and a link that opens the place in the web map. Pure functions of the body.
namespace desktop_location_coordinates {

// A position in degrees.
struct LatLng {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const LatLng &) const = default;
};

// Web Mercator ends here; beyond it the map has no point to show.
inline constexpr double kMercatorLatitudeLimit = 85.05112878;
// The box inside which the map service shifts positions (GCJ-02); outside it the offset is zero.
inline constexpr double kGcjWestBound = 72.004;
inline constexpr double kGcjEastBound = 137.8347;
inline constexpr double kGcjSouthBound = 0.8293;
inline constexpr double kGcjNorthBound = 55.8271;
inline constexpr double kGcjLongitudeOrigin = 105.0;
inline constexpr double kGcjLatitudeOrigin = 35.0;
inline constexpr double kSixPi = 18.84955592153876;
inline constexpr double kTwoPi = 6.283185307179586;
inline constexpr double kPi = 3.141592653589793;
// Krasovsky 1940 ellipsoid: squared eccentricity, semi-major axis (metres), and a(1 - e²)π as one factor.
inline constexpr double kKrasovskyEccentricitySquared = 0.006693421622965943;
inline constexpr double kKrasovskySemiMajorAxis = 6378245.0;
inline constexpr double kKrasovskyMeridianFactor = 19903725.87215939;
// Fixed-point steps of the inverse shift; four bring it well below a metre.
inline constexpr int kInverseIterations = 4;

// The cleaned title, or `fallback` when the title is empty or only repeats the coordinates.
QString desktopLocationTitle(const LocationMsgEntity &body, const QString &fallback);
// The cleaned address, or none.
std::optional<QString> desktopLocationAddress(const LocationMsgEntity &body);
// The point for the tile map in WGS-84, or none when the body has no usable point.
std::optional<LatLng> desktopMapPoint(const LocationMsgEntity &body);
// The web map's marker link for the stored point (not converted), or none. Its host is the setting
// AMAP_MARKER_HOST; a host that is not an allowed endpoint gives none.
std::optional<QUrl> desktopAmapLocationUri(const LocationMsgEntity &body);

// The GCJ-02 shift (dLat, dLng) at a point; exposed for the map's own checks.
LatLng gcjOffset(const LatLng &point);

} // namespace desktop_location_coordinates
