/*
 * Serves map tiles as single-colour PNGs whose colour encodes the tile's coordinates, so a
 * rendered pixel can be traced back to its tile. handle() also records each tile request and
 * applies the failure and hold switches.
 */
#include "devservice/map_tiles.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>

MapTiles &MapTiles::of(DevService &dev)
{
    auto *existing = dev.findChild<MapTiles *>(QString(), Qt::FindDirectChildrenOnly);
    return existing ? *existing : *new MapTiles(dev);
}

MapTiles::MapTiles(DevService &dev) : QObject(&dev) {}

QColor MapTiles::colourOf(const Tile &tile)
{
    // Only the low four bits of x and y fit: zoom 3, x 5, y 18 gives (36, 88, 40), which tileOf()
    // reads back as 3, 5, 2.
    return QColor(12 * tile.z, 16 * (tile.x & 15) + 8, 16 * (tile.y & 15) + 8);
}

std::optional<MapTiles::Tile> MapTiles::tileOf(const QColor &colour)
{
    const int r = colour.red(), g = colour.green(), b = colour.blue();
    // Values off the encoding's steps, as blending usually produces, give none.
    if (r % 12 != 0 || r / 12 > kMaxZoom || g % 16 != 8 || b % 16 != 8)
        return std::nullopt;
    return Tile{r / 12, g / 16, b / 16};
}

void MapTiles::setFailing(const Tile &tile, bool fail)
{
    // Removing first keeps a tile listed at most once, so one call with false clears it.
    m_failing.removeAll(tile);
    if (fail)
        m_failing.append(tile);
}

std::optional<DevService::Reply> MapTiles::handle(const DevService::Request &request)
{
    static const QRegularExpression tilePath(QStringLiteral("^(\\d{1,2})/(\\d{1,7})/(\\d{1,7})\\.png$"));
    if (request.method != "GET")
        return std::nullopt;
    const QRegularExpressionMatch m = tilePath.match(request.path);
    if (!m.hasMatch())
        return std::nullopt;
    const Tile tile{m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()};
    // Recorded before the checks below, so fetches answered with 404 count too.
    m_fetches.append(Fetch{tile, request.header("user-agent")});
    const auto notFound = [] { return DevService::textReply("no such tile", "text/plain", 404); };
    // The zoom test must come first: the path admits zooms up to 99, too large for the shifts.
    if (tile.z > kMaxZoom || tile.x >= (1 << tile.z) || tile.y >= (1 << tile.z))
        return notFound();
    if (m_failAll || m_failing.contains(tile))
        return notFound();
    QImage image(kTileSize, kTileSize, QImage::Format_RGB32);
    image.fill(colourOf(tile));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // PNG is lossless, which tileOf() relies on for exact values.
    image.save(&buffer, "PNG");
    DevService::Reply reply = DevService::textReply(png, "image/png");
    reply.hold = m_holdAll;
    return reply;
}
