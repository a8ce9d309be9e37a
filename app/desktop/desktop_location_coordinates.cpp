#include "app/desktop/desktop_location_coordinates.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

#include "app/views/chat/entity/location_msg_entity.h"
#include "engine/settings.h"
#include "l10n/s.h"

namespace desktop_location_coordinates {

namespace {

// The whole text is two signed decimals separated by an ASCII or a full-width comma.
const QRegularExpression &_coordinatePair()
{
    static const QRegularExpression re(
        QStringLiteral(R"re(^([+-]?(?:\d+(?:\.\d*)?|\.\d+))\s*[,，]\s*([+-]?(?:\d+(?:\.\d*)?|\.\d+))$)re"));
    return re;
}

QString sixDecimals(double value)
{
    return QString::number(value, 'f', 6);
}

// The text trimmed; none when it is empty or only spells the body's own coordinates (in either order).
// A pair that differs at the sixth decimal is a real name and stays.
std::optional<QString> _locationText(const std::optional<QString> &text, const LocationMsgEntity &body)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QRegularExpressionMatch pair = _coordinatePair().match(trimmed);
    if (!pair.hasMatch() || !body.latitude || !body.longitude)
        return trimmed;
    const QString first = sixDecimals(QLocale::c().toDouble(pair.captured(1)));
    const QString second = sixDecimals(QLocale::c().toDouble(pair.captured(2)));
    const QString latitude = sixDecimals(*body.latitude);
    const QString longitude = sixDecimals(*body.longitude);
    if ((first == latitude && second == longitude) || (first == longitude && second == latitude))
        return std::nullopt;
    return trimmed;
}

// The stored point when it is valid and not the (0, 0) that a failed position fix sends.
std::optional<LatLng> _messagePoint(const LocationMsgEntity &body)
{
    if (!LocationMsgEntity::validCoordinates(body.latitude, body.longitude))
        return std::nullopt;
    if (*body.latitude == 0 && *body.longitude == 0)
        return std::nullopt;
    return LatLng{*body.latitude, *body.longitude};
}

bool insideGcjBox(const LatLng &p)
{
    return p.longitude >= kGcjWestBound && p.longitude <= kGcjEastBound && p.latitude >= kGcjSouthBound &&
           p.latitude <= kGcjNorthBound;
}

} // namespace

LatLng gcjOffset(const LatLng &point)
{
    const double x = point.longitude - kGcjLongitudeOrigin;
    const double y = point.latitude - kGcjLatitudeOrigin;
    const double ripple = (20.0 * std::sin(kSixPi * x) + 20.0 * std::sin(kTwoPi * x)) * 2.0 / 3.0;
    const double tLat = -100.0 + 2.0 * x + 3.0 * y + 0.2 * y * y + 0.1 * x * y +
                        0.2 * std::sqrt(std::abs(x)) + ripple +
                        (20.0 * std::sin(kPi * y) + 40.0 * std::sin(kPi * y / 3.0)) * 2.0 / 3.0 +
                        (160.0 * std::sin(kPi * y / 12.0) + 320.0 * std::sin(kPi * y / 30.0)) * 2.0 / 3.0;
    const double tLng = 300.0 + x + 2.0 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * std::sqrt(std::abs(x)) +
                        ripple + (20.0 * std::sin(kPi * x) + 40.0 * std::sin(kPi * x / 3.0)) * 2.0 / 3.0 +
                        (150.0 * std::sin(kPi * x / 12.0) + 300.0 * std::sin(kPi * x / 30.0)) * 2.0 / 3.0;
    const double phi = point.latitude * kPi / 180.0;
    const double sinPhi = std::sin(phi);
    const double m = 1.0 - kKrasovskyEccentricitySquared * sinPhi * sinPhi;
    const double sqrtM = std::sqrt(m);
    const double dLat = tLat * 180.0 * m * sqrtM / kKrasovskyMeridianFactor;
    const double dLng = tLng * 180.0 * sqrtM / (std::cos(phi) * kKrasovskySemiMajorAxis * kPi);
    return LatLng{dLat, dLng};
}

QString desktopLocationTitle(const LocationMsgEntity &body, const QString &fallback)
{
    return _locationText(body.title, body).value_or(fallback);
}

std::optional<QString> desktopLocationAddress(const LocationMsgEntity &body)
{
    return _locationText(body.address, body);
}

std::optional<LatLng> desktopMapPoint(const LocationMsgEntity &body)
{
    const std::optional<LatLng> g = _messagePoint(body);
    if (!g)
        return std::nullopt;
    if (std::abs(g->latitude) > kMercatorLatitudeLimit)
        return std::nullopt;
    if (body.isCoordinateShare() || !insideGcjBox(*g))
        return g;
    // The forward shift is known only as a function of the true point: step towards the point whose
    // shifted position is g.
    LatLng w = *g;
    for (int i = 0; i < kInverseIterations; ++i) {
        const LatLng d = gcjOffset(w);
        w = LatLng{g->latitude - d.latitude, g->longitude - d.longitude};
    }
    return w;
}

std::optional<QUrl> desktopAmapLocationUri(const LocationMsgEntity &body)
{
    const std::optional<LatLng> p = _messagePoint(body);
    if (!p)
        return std::nullopt;
    QString host = Settings::amapMarkerHost().trimmed();
    if (!host.contains(QStringLiteral("://")))
        host.prepend(QStringLiteral("https://"));
    QUrl url(host, QUrl::StrictMode);
    // Only a scheme, a host and a port: anything else in the setting is a mistake, not part of the link.
    const bool bare = url.userInfo().isEmpty() && !url.hasQuery() && !url.hasFragment() &&
                      (url.path().isEmpty() || url.path() == QLatin1String("/"));
    if (!Settings::isAllowedEndpoint(url) || !bare)
        return std::nullopt;
    url.setPath(QStringLiteral("/marker"));
    // Every value fully percent-encoded, so the comma of the position and the place name travel as data.
    const auto enc = [](const QString &v) { return QString::fromLatin1(QUrl::toPercentEncoding(v)); };
    const QString query =
        QStringLiteral("position=%1&coordinate=%2&name=%3&src=%4&callnative=%5")
            .arg(enc(sixDecimals(p->longitude) + QLatin1Char(',') + sixDecimals(p->latitude)),
                 enc(body.isCoordinateShare() ? QStringLiteral("wgs84") : QStringLiteral("gaode")),
                 enc(S::current()->location_shared()), enc(QStringLiteral("MarvoDesktop")),
                 enc(QStringLiteral("0")));
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

} // namespace desktop_location_coordinates
