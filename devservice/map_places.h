#pragma once

#include <QObject>

#include <optional>

#include "devservice/dev_service.h"

// The map web service's nearby-place search, served on the stand-in's own address (tests and scripts/run
// point the map web host at it and give it the key of the setting MAP_WEB_KEY), in memory only:
//
//   GET /v3/place/around?key&location&keywords&radius&page
//       a key other than the setting's (or none)  {"status": "0", "info": "INVALID_USER_KEY"}
//       otherwise the places ("keywords", when given, keeps those whose name holds it) a page of
//       kPageSize at a time, "page" counting from 1: {"status": "1", "count": "<all>", "pois": [...]}
//
// The places are those seeded by POST devservice/places {pois: [...]} (kept exactly as given, malformed
// entries too), else kGeneratedCount made up around "location". A path refused by devservice/failures
// answers {"status": "0", "info": <msg>}; a held path holds. One instance per DevService, made on first use.
class MapPlaces : public QObject {
    Q_OBJECT
public:
    static constexpr char kPath[] = "v3/place/around";
    static constexpr int kPageSize = 20;
    static constexpr int kGeneratedCount = 45;

    static MapPlaces &of(DevService &dev);

    // Answers the nearby search; none for any other request.
    std::optional<DevService::Reply> handle(const DevService::Request &request);

    // The places every search runs over from now on; an array of anything, kept as it is.
    void seed(const Json &pois);
    // Back to the made-up places.
    void clearSeed() { m_seeded.reset(); }
    // kGeneratedCount places around a point, named and addressed differently each.
    static Json generated(double longitude, double latitude);

private:
    explicit MapPlaces(DevService &dev);

    DevService &m_dev;
    std::optional<Json> m_seeded;
};
