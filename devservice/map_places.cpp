/*
 * Answers nearby-place searches from one of two sources: the seeded list when there is one,
 * otherwise a grid computed around the requested point. A request first has to pass the path,
 * refusal, method and key checks, in that order. The places are then filtered by name and cut to a
 * page, so the count covers every match while the list holds just one page.
 */
#include "devservice/map_places.h"

#include <QLocale>
#include <QStringList>

#include "devservice/message_endpoints.h"
#include "engine/settings.h"

namespace {

DevService::Reply placesRefusal(const QString &info)
{
    return DevService::jsonReply(Json{{"status", "0"}, {"info", info}});
}

} // namespace

MapPlaces &MapPlaces::of(DevService &dev)
{
    // The constructor makes the service the parent, so later calls find the instance among its
    // direct children and it is deleted together with the service.
    auto *existing = dev.findChild<MapPlaces *>(QString(), Qt::FindDirectChildrenOnly);
    return existing ? *existing : *new MapPlaces(dev);
}

MapPlaces::MapPlaces(DevService &dev) : QObject(&dev), m_dev(dev) {}

void MapPlaces::seed(const Json &pois)
{
    // Anything but an array is stored as an empty list, which still counts as seeded: searches
    // then find nothing until clearSeed() brings the generated places back.
    m_seeded = pois.is_array() ? pois : Json::array();
}

Json MapPlaces::generated(double longitude, double latitude)
{
    static const char *const names[] = {"星河广场",   "滨江公园", "东方图书馆", "明珠大厦",    "青年文化宫",
                                        "南湖体育馆", "梧桐书店", "云杉咖啡",   "第一人民医院"};
    static const char *const streets[] = {"长安街", "解放路", "人民大道", "中山路", "建设路"};
    Json pois = Json::array();
    for (int i = 0; i < kGeneratedCount; ++i) {
        // Every nine places form a 3 x 3 grid, and each further grid is spaced wider. For i = 9,
        // ring is 2 and the offsets are -0.0042 and -0.0034. The middle of each grid (i = 4, 13,
        // 22, ...) falls exactly on the requested point.
        const int ring = i / 9 + 1;
        const double dLng = 0.0021 * ring * ((i % 3) - 1);
        const double dLat = 0.0017 * ring * (((i / 3) % 3) - 1);
        const QString location = QStringLiteral("%1,%2")
                                     .arg(QLocale::c().toString(longitude + dLng, 'f', 6))
                                     .arg(QLocale::c().toString(latitude + dLat, 'f', 6));
        pois.push_back(Json{
            {"name", QStringLiteral("%1%2号").arg(QString::fromUtf8(names[i % 9])).arg(i + 1)},
            {"location", location},
            {"pname", "北京市"},
            {"cityname", "北京市"},
            {"adname", i % 2 ? "东城区" : "西城区"},
            {"address", QStringLiteral("%1%2号").arg(QString::fromUtf8(streets[i % 5])).arg(10 + i * 3)},
        });
    }
    return pois;
}

std::optional<DevService::Reply> MapPlaces::handle(const DevService::Request &request)
{
    if (request.path != QLatin1String(kPath))
        return std::nullopt;
    if (const std::optional<DevService::Reply> refused = MessageEndpoints::of(m_dev).refusedReply(request)) {
        const std::optional<Json> body = json_util::parse(refused->body);
        // The refusal's msg is wrapped again in the map service's own format; a body that does not
        // parse gives an empty info.
        return placesRefusal(body ? json_util::text(*body, "msg") : QString());
    }
    if (request.method != "GET")
        return DevService::textReply("GET only", "text/plain", 405);
    const QString key = request.query.queryItemValue(QStringLiteral("key"), QUrl::FullyDecoded);
    const QString expected = Settings::mapWebKey();
    // The empty check keeps a request without a key refused even when the setting is empty too.
    if (key.isEmpty() || key != expected)
        return placesRefusal(QStringLiteral("INVALID_USER_KEY"));

    Json all;
    if (m_seeded) {
        all = *m_seeded;
    } else {
        const QStringList at = request.query.queryItemValue(QStringLiteral("location"), QUrl::FullyDecoded)
                                   .split(QLatin1Char(','));
        bool lngOk = false, latOk = false;
        // Longitude comes first. Each half falls back by itself, so "116.5,x" searches around
        // 116.5, 39.9.
        const double lng = at.size() == 2 ? QLocale::c().toDouble(at[0], &lngOk) : 0;
        const double lat = at.size() == 2 ? QLocale::c().toDouble(at[1], &latOk) : 0;
        all = generated(lngOk ? lng : 116.4, latOk ? lat : 39.9);
    }
    const QString keywords = request.query.queryItemValue(QStringLiteral("keywords"), QUrl::FullyDecoded);
    Json kept = Json::array();
    for (const Json &poi : all) {
        if (keywords.isEmpty() || json_util::text(poi, "name").contains(keywords))
            kept.push_back(poi);
    }
    bool pageOk = false;
    const int page = request.query.queryItemValue(QStringLiteral("page")).toInt(&pageOk);
    Json pois = Json::array();
    // A missing or unreadable page yields no places but still the full count. With 45 matches,
    // page 3 holds indexes 40 to 44.
    if (pageOk && page >= 1) {
        for (size_t i = size_t(page - 1) * kPageSize; i < kept.size() && i < size_t(page) * kPageSize; ++i)
            pois.push_back(kept[i]);
    }
    return DevService::jsonReply(
        Json{{"status", "1"}, {"count", QString::number(kept.size())}, {"pois", std::move(pois)}});
}
