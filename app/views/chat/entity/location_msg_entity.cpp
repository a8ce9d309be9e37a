/*
 * Reads, writes and judges the body of a location message. Reading is lenient per field: only a
 * body that is not an object throws, and a field that cannot be used stays absent. It does no
 * range check, so validCoordinates has to be asked before a coordinate is used.
 */
#include "app/views/chat/entity/location_msg_entity.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

#include "app/views/chat/entity/chat_json_read.h"

namespace {

// A missing key, null and a value of another kind all give absent, so one bad text does not stop
// the read.
std::optional<QString> textOrAbsent(const Json &obj, const char *key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get_ref<const std::string &>());
}

// Decimal and exponent forms only: "nan", "inf" and hexadecimal texts are no coordinates.
const QRegularExpression &numberText()
{
    // Anchored at both ends, so the whole text must be the number: "12.", ".5" and "-1e3" match,
    // while "12,5", "12 km" and an empty text do not.
    static const QRegularExpression re(QStringLiteral(R"re(^[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?$)re"));
    return re;
}

} // namespace

std::optional<double> LocationMsgEntity::_readCoordinate(const Json &value)
{
    if (value.is_number())
        return value.get<double>();
    if (!value.is_string())
        return std::nullopt;
    // Trimmed before the match, because the pattern itself admits no blanks.
    const QString text = QString::fromStdString(value.get_ref<const std::string &>()).trimmed();
    if (!numberText().match(text).hasMatch())
        return std::nullopt;
    // The C locale reads the same in every environment. A text out of range still spells a number: it
    // comes back as infinity (or 0) with ok false, and validCoordinates refuses the infinity.
    bool inRange = false;
    return QLocale::c().toDouble(text, &inRange);
}

LocationMsgEntity LocationMsgEntity::fromJson(const Json &json)
{
    const Json &o = chat_json::requireObject(json, "location body");
    LocationMsgEntity e;
    e.locationCover = textOrAbsent(o, "locationCover");
    e.title = textOrAbsent(o, "title");
    e.address = textOrAbsent(o, "address");
    const auto lng = o.find("longitude");
    if (lng != o.end())
        e.longitude = _readCoordinate(*lng);
    const auto lat = o.find("latitude");
    if (lat != o.end())
        e.latitude = _readCoordinate(*lat);
    e.coordinateSystem = textOrAbsent(o, "coordinateSystem");
    return e;
}

Json LocationMsgEntity::toJson() const
{
    using chat_json::orNull;
    Json j = Json::object();
    j["locationCover"] = orNull(locationCover);
    j["title"] = orNull(title);
    j["address"] = orNull(address);
    j["longitude"] = orNull(longitude);
    j["latitude"] = orNull(latitude);
    // Left out rather than written as null, unlike the five keys above.
    if (coordinateSystem)
        j["coordinateSystem"] = *coordinateSystem;
    return j;
}

// Both values must be present, finite and within their bounds. The bounds are inclusive: latitude
// 90 with longitude -180 passes, latitude 90.5 fails.
bool LocationMsgEntity::validCoordinates(std::optional<double> latitude, std::optional<double> longitude)
{
    if (!latitude || !longitude)
        return false;
    if (!std::isfinite(*latitude) || !std::isfinite(*longitude))
        return false;
    return *latitude >= -90.0 && *latitude <= 90.0 && *longitude >= -180.0 && *longitude <= 180.0;
}

bool LocationMsgEntity::isCoordinateShare() const
{
    // An absent system compares unequal and gives false. The comparison is exact, so "WGS84" does
    // not count.
    return coordinateSystem == QStringLiteral("wgs84");
}
