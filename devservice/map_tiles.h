#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QObject>
#include <QSet>

#include <optional>

#include "devservice/dev_service.h"

// The raster tiles of the location map, served on the stand-in's own address (tests and scripts/run point
// the tile-host setting at it):
//
//   GET /<z>/<x>/<y>.png   a 256 x 256 PNG of one flat colour that names the tile (colourOf); z within
//                          0..kMaxZoom, x and y within 0..2^z - 1, else 404
//
// Every tile request is recorded with its User-Agent. Switches make one tile or all of them answer 404, or
// hold the replies until DevService::releaseHeld. One instance per DevService, made on first use.
class MapTiles : public QObject {
    Q_OBJECT
public:
    static constexpr int kTileSize = 256;
    static constexpr int kMaxZoom = 22;

    struct Tile {
        int z = 0;
        int x = 0;
        int y = 0;
        bool operator==(const Tile &) const = default;
    };
    struct Fetch {
        Tile tile;
        QByteArray userAgent; // empty when the request had none
    };

    static MapTiles &of(DevService &dev);

    // Answers tile GETs; none for any other request.
    std::optional<DevService::Reply> handle(const DevService::Request &request);

    // The colour of a tile: red = 12·z, green = 16·(x mod 16) + 8, blue = 16·(y mod 16) + 8. Neighbouring
    // tiles of one zoom always differ, so a picture of the map can be read back tile by tile.
    static QColor colourOf(const Tile &tile);
    // The zoom, and the column and row modulo 16, that a colour stands for; none for a colour no tile has.
    static std::optional<Tile> tileOf(const QColor &colour);

    const QList<Fetch> &fetches() const { return m_fetches; }
    void clearFetches() { m_fetches.clear(); }

    // Switches.
    void setFailAll(bool fail) { m_failAll = fail; }
    void setFailing(const Tile &tile, bool fail);
    void setHoldAll(bool hold) { m_holdAll = hold; }

private:
    explicit MapTiles(DevService &dev);

    QList<Fetch> m_fetches;
    QList<Tile> m_failing;
    bool m_failAll = false;
    bool m_holdAll = false;
};
