/*
 * Exercises the desktop location map in three layers: the tile widget's projection, zoom, pan and
 * input, the loading and storing of its tiles, and the page around it. Tests of pure geometry name
 * a refused tile host, so the widget works without pictures. The tile fixture points the same
 * environment variable at the devservice and gives the shared tile store a temporary folder. The
 * variable is consulted when a tile address is made, so it has to be set before a map is built and
 * stay set while the map is in use.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>

#include "app/components/f_nav_bar.h"
#include "app/components/image_cache.h"
#include "app/desktop/desktop_location_map.h"
#include "app/desktop/external_browser_fallback.h"
#include "app/desktop/location_tile_map.h"
#include "app/theme/theme_manager.h"
#include "devservice/map_tiles.h"
#include "tests/auth/legal_url_launcher_fake.h"
#include "tests/auth/login_page_snapshot.h"
#include "tests/support/devservice_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/wait_until.h"
#include "l10n/s.h"

namespace location_map_test {

namespace {

using LatLng = LocationTileMap::LatLng;

// Tiles that never arrive: a loopback port nothing listens on is never asked, because the host is refused
// before any fetch (plain http is allowed on loopback only, and this is not loopback).
constexpr char kRefusedHost[] = "http://tiles.example.org";

// Builds a message body with defaults that make a usable, addressed place; passing nullopt for a
// coordinate or the address leaves that field unset. The wgs84 tag reappears in the web map link
// checked at the end.
LocationMsgEntity
place(std::optional<double> latitude, std::optional<double> longitude,
      const QString &title = QStringLiteral("国家体育场"),
      const std::optional<QString> &address = QStringLiteral("北京市朝阳区国家体育场南路1号"))
{
    LocationMsgEntity body;
    body.title = title;
    body.address = address;
    body.latitude = latitude;
    body.longitude = longitude;
    body.coordinateSystem = QStringLiteral("wgs84");
    return body;
}

// The world position under a view point.
QPointF worldAt(const LocationTileMap &map, QPointF viewPoint)
{
    // The centre is held in world units, where the whole world is 1 wide, so the pixel offset from
    // the view's middle is divided by the world's pixel size. In an 1100 x 720 view, the point
    // (820, 150) is offset by (270, -210). The result is not wrapped, so x may leave the range 0
    // to 1 near the date line.
    const double world = LocationTileMap::worldSize(map.zoom());
    return map.centre() + (viewPoint - QPointF(map.width() / 2.0, map.height() / 2.0)) / world;
}

// A map of 1100 x 720 with no tile host it may use, shown.
struct QuietMap {
    explicit QuietMap(const LatLng &point, QSize size = QSize(1100, 720)) : map(point)
    {
        map.resize(size);
        map.show();
    }
    // Declared before the map on purpose: members are built in order and destroyed in reverse, so
    // the refused host is in force before the map exists and until it is gone.
    ScopedEnv host{"TELVI_MAP_TILE_HOST", kRefusedHost};
    LocationTileMap map;
};

} // namespace

TEST(LocationTileMapTest, ProjectsIntoTheWorldSquareAndStartsOnThePlaceAtZoomSixteen)
{
    // Arguments are latitude, then longitude. Longitude maps to x as (longitude + 180) / 360, so
    // -90 gives 0.25; y grows southwards.
    EXPECT_NEAR(LocationTileMap::project({0, 0}).x(), 0.5, 1e-12);
    EXPECT_NEAR(LocationTileMap::project({0, 0}).y(), 0.5, 1e-12);
    EXPECT_NEAR(LocationTileMap::project({0, 180}).x(), 0.0, 1e-12) << "longitude 180 wraps to the west edge";
    EXPECT_NEAR(LocationTileMap::project({0, -90}).x(), 0.25, 1e-12);
    // This is the latitude at which the Mercator world becomes a square, so it lands on the edges
    // y = 0 and y = 1. It is rounded to eight decimals, hence the looser tolerance.
    EXPECT_NEAR(LocationTileMap::project({85.05112878, 0}).y(), 0.0, 1e-8);
    EXPECT_NEAR(LocationTileMap::project({-85.05112878, 0}).y(), 1.0, 1e-8);
    // A tile is 256 px wide and zoom 3 has 2^3 columns: 256 * 8 = 2048.
    EXPECT_DOUBLE_EQ(LocationTileMap::worldSize(3), 2048.0);

    QuietMap quiet({39.99, 116.39});
    EXPECT_EQ(quiet.map.zoom(), 16);
    EXPECT_EQ(quiet.map.centre(), quiet.map.marker());
    // The pin's tip on the place: left edge 18 left of it, top 36 above it.
    ASSERT_TRUE(quiet.map.markerPosition());
    // Half of the 1100 x 720 view; the later tests reuse 550 and 360 as the view's middle.
    EXPECT_EQ(*quiet.map.markerPosition(), QPointF(550, 360));
    EXPECT_EQ(quiet.map.pin()->geometry(), QRect(550 - 18, 360 - 36, 36, 36));
    EXPECT_TRUE(quiet.map.pin()->isVisible());
    EXPECT_EQ(quiet.map.pin()->accessibleName(), S::current()->location_shared());
    // Mouse events pass through the pin to the map, so a drag can begin on top of it.
    EXPECT_TRUE(quiet.map.pin()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(LocationTileMapTest, VisibleTilesCoverTheViewWithWrappedColumnsAndClampedRows)
{
    // Zoom 3 (8 x 8 tiles, 2048 px) at the top-left corner of the world: columns run west of 0 and wrap;
    // rows stop at 0.
    QuietMap quiet({85, -179.99});
    LocationTileMap &map = quiet.map;
    // Thirteen single steps lead from the opening zoom of 16 down to 3.
    for (int i = 0; i < 13; ++i)
        map.updateViewport(map.zoom() - 1);
    ASSERT_EQ(map.zoom(), 3);
    const QList<LocationTileMap::VisibleTile> tiles = map.visibleTiles();
    std::set<int> columns, rows;
    int centres = 0;
    QRegion covered;
    for (const auto &tile : tiles) {
        columns.insert(tile.column);
        rows.insert(tile.row);
        // The remainder of a negative number is negative in C++, so 8 is added before the second
        // remainder. Column -1 gives -1, then 7, then 7.
        EXPECT_EQ(tile.wrappedColumn, ((tile.column % 8) + 8) % 8);
        // The key holds the unwrapped column, so columns -1 and 7 have different keys although
        // both show the picture of column 7.
        EXPECT_EQ(tile.key, QStringLiteral("tile-3-%1-%2").arg(tile.column).arg(tile.row));
        EXPECT_TRUE(tile.rect.intersects(map.rect())) << tile.key.toStdString();
        centres += tile.centre ? 1 : 0;
        covered += tile.rect;
    }
    EXPECT_EQ(centres, 1);
    EXPECT_LT(*columns.begin(), 0) << "the world repeats to the west";
    EXPECT_EQ(*rows.begin(), 0) << "no row north of the world";
    // Every pixel below the world's top edge is covered by a tile.
    const double topEdge = map.height() / 2.0 - map.centre().y() * LocationTileMap::worldSize(3);
    // Latitude 85 lies about 3 px below the world's top at this zoom, so the edge falls near y =
    // 357, a little above the view's middle at 360. Rounding up leaves out the pixel row the world
    // covers in part, and the maximum with 0 handles a view that lies wholly inside the world.
    const QRect below(0, int(std::ceil(std::max(0.0, topEdge))), map.width(), map.height());
    EXPECT_TRUE((QRegion(below.intersected(map.rect())) - covered).isEmpty());
    // A row or column more would lie outside the view.
    for (const auto &tile : tiles)
        EXPECT_FALSE(tile.rect.translated(0, -256).intersects(map.rect()) && tile.row - 1 >= 0 &&
                     !rows.count(tile.row - 1));
}

// Drives the three ways of zooming against both limits. At a limit the matching button is
// disabled, while the wheel and the pinch still reach the map and must leave the zoom unchanged.
TEST(LocationTileMapTest, ZoomStopsAtThreeAndNineteenForButtonsWheelAndPinch)
{
    QuietMap quiet({31.2304, 121.4737});
    LocationTileMap &map = quiet.map;
    for (int i = 0; i < 5; ++i)
        QTest::mouseClick(map.zoomInButton(), Qt::LeftButton);
    // Three clicks go from 16 to 19; the remaining two land on a disabled button.
    EXPECT_EQ(map.zoom(), 19);
    EXPECT_FALSE(map.zoomInButton()->isEnabled());
    EXPECT_TRUE(map.zoomOutButton()->isEnabled());
    // A negative delta zooms in, and 200 is well past the wheel's threshold, so the limit alone
    // holds the zoom at 19. The pinch that follows asks for 6 more steps, as 64 is 2^6.
    map.handleWheel(-200, QPointF(100, 100));
    map.beginScale();
    map.updateScale(64, QPointF(300, 300), QPointF());
    EXPECT_EQ(map.zoom(), 19);

    // The way from 19 to 3 takes 16 clicks; the other four check that the lower limit holds.
    for (int i = 0; i < 20; ++i)
        QTest::mouseClick(map.zoomOutButton(), Qt::LeftButton);
    EXPECT_EQ(map.zoom(), 3);
    EXPECT_FALSE(map.zoomOutButton()->isEnabled());
    EXPECT_TRUE(map.zoomInButton()->isEnabled());
    map.handleWheel(200, QPointF(100, 100));
    map.beginScale();
    // A scale of 1/64 asks for 6 steps out from zoom 3.
    map.updateScale(1.0 / 64, QPointF(300, 300), QPointF());
    EXPECT_EQ(map.zoom(), 3);
    EXPECT_EQ(map.zoomInButton()->toolTip(), S::current()->location_zoom_in());
    EXPECT_EQ(map.zoomOutButton()->toolTip(), S::current()->location_zoom_out());
    EXPECT_EQ(map.recentreButton()->toolTip(), S::current()->location_back_to_shared());
}

TEST(LocationTileMapTest, ScaleGesturesZoomByTheRoundedBaseTwoLogarithmOfTheirScale)
{
    struct Case {
        double scale;
        int zoom; // from 10
    };
    // Exact halves of a base-2 logarithm cannot come from a real scale; just either side of them shows
    // the rounding's direction, also below zero.
    const Case cases[] = {
        {1.0, 10},
        {std::exp2(0.49), 10},
        {std::exp2(0.51), 11},
        {2.0, 11},
        {std::exp2(1.49), 11},
        {std::exp2(1.51), 12},
        {std::exp2(-0.49), 10},
        {std::exp2(-0.51), 9},
        {0.5, 9},
        {std::exp2(-1.51), 8},
        {0.0, 10},
        {-2.0, 10},
        {std::numeric_limits<double>::infinity(), 10},
        {std::numeric_limits<double>::quiet_NaN(), 10},
    };
    QuietMap quiet({22.5431, 114.0579});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scale);
        // A case may leave the zoom at 8 or 12, so the map goes back to 16 and is stepped down to
        // 10 before the next one.
        quiet.map.recentre();
        while (quiet.map.zoom() > 10)
            quiet.map.updateViewport(quiet.map.zoom() - 1);
        // Fixes the zoom that the scale is measured from; without it the case would build on the
        // gesture before.
        quiet.map.beginScale();
        quiet.map.updateScale(c.scale, QPointF(550, 360), QPointF());
        // The zoom is 10 plus the rounded logarithm: exp2(1.51) gives 1.51, rounded to 2, so 12;
        // exp2(-0.51) rounds to -1, so 9. Zero, negative, infinite and NaN scales have no finite
        // logarithm and leave the zoom at 10.
        EXPECT_EQ(quiet.map.zoom(), c.zoom);
    }
}

TEST(LocationTileMapTest, PanningWrapsEastWestAndStopsAtTheWorldsTopAndBottom)
{
    QuietMap quiet({10, 179.999});
    LocationTileMap &map = quiet.map;
    const double world = LocationTileMap::worldSize(16);
    const double x0 = map.centre().x();
    // Dragging the map to the left moves the view east, past longitude 180.
    map.updateViewport(16, {}, QPointF(-2000, 0));
    // The start is x = 0.9999972 and the pan adds 2000 / 16777216 = 0.0001192. The sum, 1.0001164,
    // wraps to 0.0001164.
    EXPECT_NEAR(map.centre().x(), std::fmod(x0 + 2000 / world, 1.0), 1e-12);
    EXPECT_LT(map.centre().x(), 0.01) << "wrapped to the west edge of the world";
    for (const auto &tile : map.visibleTiles())
        EXPECT_GE(tile.wrappedColumn, 0);

    // The world is about 16.8 million px high at zoom 16, so a drag of 1e9 px is far beyond its
    // edge. The centre is clamped to exactly 0, which is why the check needs no tolerance.
    map.updateViewport(16, {}, QPointF(0, 1e9));
    EXPECT_EQ(map.centre().y(), 0.0);
    for (const auto &tile : map.visibleTiles())
        EXPECT_GE(tile.row, 0);
    map.updateViewport(16, {}, QPointF(0, -1e9));
    EXPECT_EQ(map.centre().y(), 1.0);
    // Zoom 16 has 65536 rows, numbered 0 to 65535.
    for (const auto &tile : map.visibleTiles())
        EXPECT_LE(tile.row, (1 << 16) - 1);

    // A real mouse drag pans by the mouse's travel.
    map.recentre();
    // Taken after the map is back on the place; from the clamped bottom edge a vertical drag could
    // be cut short.
    const QPointF before = map.centre();
    QTest::mousePress(&map, Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
    QTest::mouseMove(&map, QPoint(500, 340));
    QTest::mouseRelease(&map, Qt::LeftButton, Qt::NoModifier, QPoint(500, 340));
    // The drag goes 100 px right and 40 px down. The map follows the pointer, so the centre moves
    // the other way, west and north, hence the minus signs.
    EXPECT_NEAR(map.centre().x(), before.x() - 100 / world, 1e-12);
    EXPECT_NEAR(map.centre().y(), before.y() - 40 / world, 1e-12);
    EXPECT_EQ(map.zoom(), 16);
}

TEST(LocationTileMapTest, AMarkerAcrossTheDateLineIsDrawnAtTheNearerCopy)
{
    QuietMap quiet({0, 179.9});
    LocationTileMap &map = quiet.map;
    // Zoom 8 makes the world 65536 px wide, so 1.1 degrees span about 200 px and the marker stays
    // within the view.
    while (map.zoom() > 8)
        map.updateViewport(map.zoom() - 1);
    // Centre on longitude -179: 1.1 degrees east of the marker across the date line.
    const double world = LocationTileMap::worldSize(8);
    // Longitude -179 projects to x = 0.00278, far west of the centre at 0.99972. Adding 1 picks
    // the copy to the east, so the pan is the short one of about 200 px across the date line.
    const double shift = (LocationTileMap::project({0, -179}).x() + 1.0 - map.centre().x()) * world;
    map.updateViewport(8, {}, QPointF(-shift, 0));
    ASSERT_NEAR(map.centre().x(), LocationTileMap::project({0, -179}).x(), 1e-9);
    const std::optional<QPointF> at = map.markerPosition();
    ASSERT_TRUE(at);
    // 1.1 / 360 * 65536 is 200.25, which puts the marker at x = 349.75. Measured without the wrap,
    // it would lie some 65336 px east of the centre and out of view.
    const double expected = 550 - 1.1 / 360.0 * world;
    EXPECT_NEAR(at->x(), expected, 1e-6) << "just west of the centre";
    EXPECT_TRUE(map.pin()->isVisible());
    // The pin's tip is 18 px from its left edge: 349.75 - 18 = 331.75, rounded to 332.
    EXPECT_EQ(map.pin()->x(), int(std::lround(expected - 18)));
}

TEST(LocationTileMapTest, WheelStepsAtFortyEightAndKeepsThePointUnderThePointer)
{
    QuietMap quiet({48.8584, 2.2945});
    LocationTileMap &map = quiet.map;
    // Positive deltas are towards the user: zoom out.
    map.handleWheel(30, QPointF(200, 100));
    EXPECT_EQ(map.zoom(), 16);
    EXPECT_EQ(map.wheelAccumulator(), 30);
    map.handleWheel(30, QPointF(200, 100));
    EXPECT_EQ(map.zoom(), 15);
    // The two deltas add up to 60, past the threshold of 48. The step clears the sum to 0; the
    // surplus of 12 is not carried into the next step.
    EXPECT_EQ(map.wheelAccumulator(), 0);

    // Qt's own wheel events: one 120 notch away from the user counts 50 px and zooms in over the pointer.
    const QPointF pointer(820, 150);
    const QPointF under = worldAt(map, pointer);
    // Qt reports a turn away from the user as positive, while the map counts towards the user as
    // positive, so this notch enters as -50 and passes the threshold at once.
    QWheelEvent notch(pointer, map.mapToGlobal(pointer), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&map, &notch);
    EXPECT_TRUE(notch.isAccepted());
    EXPECT_EQ(map.zoom(), 16);
    // The same view point is converted again at the new zoom; equal world positions mean the zoom
    // was anchored at the pointer and not at the view's middle.
    const QPointF after = worldAt(map, pointer);
    EXPECT_NEAR(after.x(), under.x(), 1e-12);
    EXPECT_NEAR(after.y(), under.y(), 1e-12);

    // A touchpad's pixel deltas win over the angle; a small one waits for more.
    QWheelEvent small(pointer, map.mapToGlobal(pointer), QPoint(0, 20), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::ScrollUpdate, false);
    QApplication::sendEvent(&map, &small);
    EXPECT_EQ(map.zoom(), 16);
    // The 20 px enter with their sign turned. Had the angle of 120 been used, its 50 px would have
    // passed the threshold and moved the zoom to 17.
    EXPECT_EQ(map.wheelAccumulator(), -20);
    // Sideways scrolling is not the map's.
    QWheelEvent sideways(pointer, map.mapToGlobal(pointer), QPoint(), QPoint(120, 0), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&map, &sideways);
    // Qt offers a wheel event that is not accepted to the parent widget, so a surrounding view can
    // still scroll sideways.
    EXPECT_FALSE(sideways.isAccepted());
    EXPECT_EQ(map.wheelAccumulator(), -20);
}

TEST(LocationTileMapTest, TrackpadZoomGesturesScaleFromTheirStart)
{
    QuietMap quiet({35.6762, 139.6503});
    LocationTileMap &map = quiet.map;
    const QPointF at(300, 200);
    // Sends one native gesture event, delivered before the call returns. A zoom value is an
    // increment on the scale so far, which is multiplied by 1 + value: 1.2, then 1.2 * 1.5 = 1.8,
    // then 1.8 * 2.5 = 4.5.
    const auto send = [&](Qt::NativeGestureType type, double value) {
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, at, at,
                                  map.mapToGlobal(at), value, QPointF());
        QApplication::sendEvent(&map, &event);
    };
    const QPointF under = worldAt(map, at);
    send(Qt::BeginNativeGesture, 0);
    send(Qt::ZoomNativeGesture, 0.2); // 1.2: not yet
    EXPECT_EQ(map.zoom(), 16);
    send(Qt::ZoomNativeGesture, 0.5); // 1.8: log2 0.85 -> one step
    EXPECT_EQ(map.zoom(), 17);
    send(Qt::ZoomNativeGesture, 1.5); // 4.5: log2 2.17 -> two steps from the start
    // The zoom is 16 + 2, counted from where the gesture began. Counting from the 17 reached in
    // between would have ended at 19.
    EXPECT_EQ(map.zoom(), 18);
    send(Qt::EndNativeGesture, 0);
    EXPECT_NEAR(worldAt(map, at).x(), under.x(), 1e-12);
    EXPECT_NEAR(worldAt(map, at).y(), under.y(), 1e-12);
}

TEST(LocationTileMapTest, BackToThePlaceRestoresZoomSixteenWithThePinInTheMiddle)
{
    QuietMap quiet({-33.8568, 151.2153});
    LocationTileMap &map = quiet.map;
    map.updateViewport(12, QPointF(300, -100), QPointF(250, 80));
    // The pan of 5000 px is far more than half the view's width, 550 px, yet small beside the
    // 1048576 px world of zoom 12, so the marker does not come round from the other side.
    map.updateViewport(12, {}, QPointF(5000, 0));
    EXPECT_FALSE(map.pin()->isVisible()) << "panned far away";
    QTest::mouseClick(map.recentreButton(), Qt::LeftButton);
    EXPECT_EQ(map.zoom(), 16);
    // Compared exactly: going back must put the marker's own position into the centre, not pan
    // towards it.
    EXPECT_EQ(map.centre(), map.marker());
    EXPECT_TRUE(map.pin()->isVisible());
    EXPECT_EQ(map.pin()->geometry(), QRect(550 - 18, 360 - 36, 36, 36));
}

TEST(LocationTileMapTest, OnlyAllowedTileHostsGiveTileAddresses)
{
    struct Case {
        const char *host;
        const char *url; // of tile 16/53958/24829, empty for none
    };
    // The first three hosts show that a port is kept, a trailing slash is dropped and a bare name
    // gets https. Plain http passes for the loopback address and is refused for another host, as
    // are ftp and file addresses, a host with a user and password, and one with a path and query.
    const Case cases[] = {
        {"https://tile.openstreetmap.org", "https://tile.openstreetmap.org/16/53958/24829.png"},
        {"https://tiles.example.org:8443/", "https://tiles.example.org:8443/16/53958/24829.png"},
        {"tiles.example.org", "https://tiles.example.org/16/53958/24829.png"},
        {"http://127.0.0.1:7012", "http://127.0.0.1:7012/16/53958/24829.png"},
        {"http://tiles.example.org", ""},
        {"ftp://tiles.example.org", ""},
        {"file:///tmp/tiles", ""},
        {"https://user:pw@tiles.example.org", ""},
        {"https://tiles.example.org/x?y=1", ""},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.host);
        ScopedEnv host("TELVI_MAP_TILE_HOST", c.host);
        const std::optional<QUrl> url = LocationTileMap::tileUrl(16, 53958, 24829);
        // A missing address is turned into an empty string, so accepted and refused hosts share
        // one comparison.
        EXPECT_EQ(url ? url->toString() : QString(), QString::fromLatin1(c.url));
    }
    ScopedEnv copyright("TELVI_MAP_COPYRIGHT_HOST", "https://osm.example.org");
    EXPECT_EQ(LocationTileMap::copyrightUrl()->toString(),
              QStringLiteral("https://osm.example.org/copyright"));
}

// ---- Tiles from the stand-in service ------------------------------------------------------------------

class LocationTilesTest : public DevServiceFixture {
protected:
    void SetUp() override
    {
        // The base comes first, because the devservice's address is needed for the host variable
        // below.
        DevServiceFixture::SetUp();
        ASSERT_TRUE(m_cache.isValid());
        // The tile store is shared by the whole process. A new folder for each test keeps tiles
        // stored by an earlier one from standing in for fetches.
        LocationTileMap::tileStore().setDiskFolder(m_cache.filePath(QStringLiteral("tiles")));
        m_host = std::make_unique<ScopedEnv>("TELVI_MAP_TILE_HOST", dev().baseUrl().toUtf8());
    }
    void TearDown() override
    {
        // Puts the host variable back before the base tears down the service that it names.
        m_host.reset();
        DevServiceFixture::TearDown();
    }

    MapTiles &tiles() { return MapTiles::of(dev()); }

    // Creates and shows a map that the caller owns. The host variable must already hold the wanted
    // value, since showing the map starts its requests.
    std::unique_ptr<LocationTileMap> showMap(const LatLng &point, QSize size = QSize(1100, 720))
    {
        auto map = std::make_unique<LocationTileMap>(point);
        map->resize(size);
        map->show();
        return map;
    }

    // Distinct tiles in view.
    static int tilesInView(const LocationTileMap &map)
    {
        // Pairs are built from the wrapped column, so a tile that appears twice in a view wider
        // than the world counts once, just as it is fetched once.
        std::set<std::pair<int, int>> ids;
        for (const auto &tile : map.visibleTiles())
            ids.insert({tile.wrappedColumn, tile.row});
        return int(ids.size());
    }

    // A point of the tile's part of the view that no child (pin, buttons, attribution) covers.
    static std::optional<QPoint> openPointOf(const LocationTileMap &map, const QRect &tile)
    {
        // Insets by 2 px to stay off the tile's borders. A part no more than 4 px wide or high
        // becomes empty and gives no point.
        const QRect part = tile.intersected(map.rect()).adjusted(2, 2, -2, -2);
        if (part.isEmpty())
            return std::nullopt;
        // Tries the middle first and falls back to the corners when a control lies over it.
        for (const QPoint p :
             {part.center(), part.topLeft(), part.bottomLeft(), part.topRight(), part.bottomRight()}) {
            if (!map.childAt(p))
                return p;
        }
        return std::nullopt;
    }

    // Test objects are created anew for each test, so each gets its own folder, which is deleted
    // with the object.
    QTemporaryDir m_cache;
    // A pointer, because the value to set is known only once the base fixture has been set up.
    std::unique_ptr<ScopedEnv> m_host;
};

TEST_F(LocationTilesTest, TheGridOfTilesInViewIsFetchedWithTheUserAgentAndDrawnInPlace)
{
    auto map = showMap({39.9042, 116.4074});
    const int expected = tilesInView(*map);
    ASSERT_TRUE(test_wait::until([&] { return map->decodedTileCount() == expected; }))
        << map->decodedTileCount() << " of " << expected;
    EXPECT_EQ(tiles().fetches().size(), expected) << "only the tiles in view are fetched, each once";
    for (const MapTiles::Fetch &fetch : tiles().fetches())
        EXPECT_EQ(fetch.userAgent, QByteArray(LocationTileMap::kUserAgent));

    // Reads the drawn map back: the devservice paints each tile in a colour that encodes its zoom,
    // column and row, so one pixel tells which tile is shown at that place.
    const auto readGrid = [&](const char *when) {
        SCOPED_TRACE(when);
        const QImage shot = map->grab().toImage();
        int read = 0;
        for (const auto &tile : map->visibleTiles()) {
            const std::optional<QPoint> at = openPointOf(*map, tile.rect);
            if (!at)
                continue;
            const std::optional<MapTiles::Tile> seen = MapTiles::tileOf(shot.pixelColor(*at));
            ASSERT_TRUE(seen) << tile.key.toStdString() << " shows "
                              << shot.pixelColor(*at).name().toStdString();
            EXPECT_EQ(seen->z, map->zoom()) << tile.key.toStdString();
            // Compares the lowest four bits of the column, and below of the row: row 24829 would
            // be seen as 13. That still tells neighbouring tiles apart.
            EXPECT_EQ(seen->x, tile.wrappedColumn & 15) << tile.key.toStdString();
            EXPECT_EQ(seen->y, tile.row & 15) << tile.key.toStdString();
            ++read;
        }
        // Tiles showing at least 16 x 16 pixels; one may hide under the zoom card.
        int eligible = 0;
        for (const auto &tile : map->visibleTiles()) {
            const QRect part = tile.rect.intersected(map->rect());
            eligible += part.width() >= 16 && part.height() >= 16 ? 1 : 0;
        }
        // Tiles for which no open point was found are skipped above, so this lower bound keeps the
        // loop from passing with hardly anything read.
        EXPECT_GE(read, eligible - 1);
    };
    readGrid("as loaded");
    // A small pan needs no tile it does not have: drawn at once, nothing fetched.
    const auto fetched = tiles().fetches().size();
    map->updateViewport(map->zoom(), {}, QPointF(37, -21));
    // A pan may uncover another row or column, which would have to be fetched. The comparison is
    // made only if the number of tiles in view is unchanged.
    if (tilesInView(*map) == expected) {
        readGrid("panned");
        EXPECT_EQ(tiles().fetches().size(), fetched);
    }
}

TEST_F(LocationTilesTest, ReopeningThePlaceFetchesNoTile)
{
    const LatLng point{30.2741, 120.1551};
    int expected = 0;
    {
        // This map is destroyed at the end of the block, so what the second one draws at once must
        // come from the tile store.
        auto first = showMap(point, QSize(700, 500));
        expected = tilesInView(*first);
        ASSERT_TRUE(test_wait::until([&] { return first->decodedTileCount() == expected; }));
    }
    tiles().clearFetches();
    auto again = showMap(point, QSize(700, 500));
    // Checked without waiting: the stored tiles have to be there by the time the map is shown.
    EXPECT_EQ(again->decodedTileCount(), expected) << "every tile drawn from the first showing";
    // Gives a stray request time to reach the service before the list is found empty.
    test_wait::drain(5);
    EXPECT_TRUE(tiles().fetches().isEmpty());
}

TEST_F(LocationTilesTest, FailingTilesLeaveTheBackgroundAndOnlyTheCentreOneSaysSo)
{
    // One tile away from the centre fails: the background shows there and nothing is written.
    {
        // Finds the tile under (60, 60) before the real map is made. Locating it with a working
        // host would store its picture, and the failure set below would then go unnoticed.
        LocationTileMap::VisibleTile corner;
        {
            // The grid alone, from a map that may fetch nothing.
            ScopedEnv refused("TELVI_MAP_TILE_HOST", kRefusedHost);
            auto grid = showMap({23.1291, 113.2644}, QSize(800, 600));
            for (const auto &tile : grid->visibleTiles()) {
                if (!tile.centre && tile.rect.contains(QPoint(60, 60)))
                    corner = tile;
            }
        }
        ASSERT_FALSE(corner.key.isEmpty());
        tiles().setFailing({16, corner.wrappedColumn, corner.row}, true);
        auto map = showMap({23.1291, 113.2644}, QSize(800, 600));
        const int expected = tilesInView(*map);
        // Waits until the failing tile has been asked for too; the count of decoded tiles alone
        // could not tell a failed tile from one not yet requested.
        ASSERT_TRUE(test_wait::until([&] { return int(tiles().fetches().size()) >= expected; }));
        ASSERT_TRUE(test_wait::until([&] { return map->decodedTileCount() == expected - 1; }));
        test_wait::drain(5);
        EXPECT_FALSE(map->centreTileFailed());
        const QImage shot = map->grab().toImage();
        EXPECT_EQ(shot.pixelColor(60, 60), ThemeManager::currentOrFallbackTheme().scaffoldBackground);
    }
    // Every tile fails: the centre tile says the map is unavailable.
    LocationTileMap::tileStore().clearAll();
    tiles().setFailAll(true);
    auto map = showMap({23.1291, 113.2644}, QSize(800, 600));
    ASSERT_TRUE(test_wait::until([&] { return map->centreTileFailed(); }));
    EXPECT_EQ(map->decodedTileCount(), 0);
    EXPECT_EQ(LocationTileMap::centreTileFailureText(), S::current()->location_map_unavailable());
    // The text is drawn in the centre tile and nowhere else.
    const QImage shot = map->grab().toImage();
    const QColor background = ThemeManager::currentOrFallbackTheme().scaffoldBackground;
    // Counts the pixels in an area that differ from the background. QRect's right and bottom are
    // the last pixels inside it, so both loops include them.
    const auto inked = [&](const QRect &area) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += shot.pixelColor(x, y) != background ? 1 : 0;
        return n;
    };
    QRect centreTile;
    for (const auto &tile : map->visibleTiles()) {
        if (tile.centre)
            centreTile = tile.rect;
    }
    // Inside the centre tile, clear of the pin above the middle.
    const QRect textBand =
        QRect(centreTile.left() + 12, centreTile.center().y() - 30, 232, 60).intersected(map->rect());
    // The band above is the tile's 256 px less 12 px at each side, 232 px wide. The pin may reach
    // into it, so its box is taken out below and the pin's own pixels cannot pass for text.
    const QRect pinBox = map->pin()->geometry();
    EXPECT_GT(inked(textBand) - inked(textBand.intersected(pinBox)), 20);
    EXPECT_EQ(inked(QRect(2, 2, 60, 60)), 0);
}

TEST_F(LocationTilesTest, ARefusedHostIsNeverAskedAndTheCentreTileSaysSo)
{
    ScopedEnv refused("TELVI_MAP_TILE_HOST", kRefusedHost);
    auto map = showMap({52.52, 13.405}, QSize(600, 400));
    // Needs no waiting: the host is refused while the address is made, not after a failed request.
    EXPECT_TRUE(map->centreTileFailed());
    test_wait::drain(5);
    EXPECT_TRUE(tiles().fetches().isEmpty());
    // Looks at the service's whole request log, so a request for something other than a tile would
    // show as well.
    EXPECT_TRUE(dev().requests().isEmpty());
}

TEST_F(LocationTilesTest, HeldTilesAreWaitedForAndTheMapStaysUsable)
{
    tiles().setHoldAll(true);
    auto map = showMap({41.9028, 12.4964}, QSize(600, 400));
    const int expected = tilesInView(*map);
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() > 0; }));
    test_wait::drain(5);
    EXPECT_EQ(map->decodedTileCount(), 0);
    EXPECT_FALSE(map->centreTileFailed()) << "still loading is not failing";
    QTest::mouseClick(map->zoomInButton(), Qt::LeftButton);
    EXPECT_EQ(map->zoom(), 17);
    // Returns to zoom 16 while the replies are still held, so tiles asked for before the zoom step
    // have to be taken up again when they arrive.
    map->recentre();
    // The client asks a few at a time: release until all have come.
    ASSERT_TRUE(test_wait::until([&] {
        // Releasing lets the client send its next few requests, which are held in turn, so the
        // release is repeated on every poll.
        dev().releaseHeld();
        return map->decodedTileCount() >= expected && dev().heldCount() == 0;
    }));
    // The zoom-16 tiles asked for before the zoom step are the ones drawn now.
    const std::optional<MapTiles::Tile> shown = MapTiles::tileOf(map->grab().toImage().pixelColor(100, 100));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->z, 16);
}

TEST_F(LocationTilesTest, TheTileStoreKeepsAtMostAThousandTiles)
{
    ImageCache &store = LocationTileMap::tileStore();
    EXPECT_EQ(store.diskLimit(), 1000);
    EXPECT_EQ(store.storeKey(), QStringLiteral("marvo-desktop-location-tiles"));
    EXPECT_NE(&store, &ImageCache::instance());
    EXPECT_NE(store.diskFolder(), ImageCache::instance().diskFolder());
    // A thousand tiles stored earlier, the oldest first.
    ASSERT_TRUE(QDir().mkpath(store.diskFolder()));
    // File times run from an hour ago in steps of one second. The last is still about 43 minutes
    // old, so the stored files are older than the tiles fetched now, and their index gives their
    // age.
    const QDateTime start = QDateTime::currentDateTime().addSecs(-3600);
    QStringList files;
    for (int i = 0; i < 1000; ++i) {
        const QString path = store.fileFor(QStringLiteral("https://old.example/%1.png").arg(i));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("png");
        // Written out first: a later flush would stamp the file with the present time.
        ASSERT_TRUE(file.flush());
        file.setFileTime(start.addSecs(i), QFileDevice::FileModificationTime);
        file.close();
        files << path;
    }
    auto map = showMap({1.3521, 103.8198}, QSize(200, 200));
    const int expected = tilesInView(*map);
    ASSERT_TRUE(test_wait::until([&] { return map->decodedTileCount() == expected; }));
    const QStringList kept = QDir(store.diskFolder()).entryList(QDir::Files);
    // The folder was full, so each new tile must push out one old file and the total stays at the
    // limit.
    EXPECT_EQ(kept.size(), 1000);
    for (int i = 0; i < expected; ++i)
        EXPECT_FALSE(QFile::exists(files[i])) << "the oldest made room: " << i;
    // The first file that should survive. If the small view needs four tiles, files 0 to 3 go and
    // file 4 stays; removing more than needed would fail here.
    EXPECT_TRUE(QFile::exists(files[expected]));
    for (const auto &tile : map->visibleTiles())
        EXPECT_TRUE(
            store.containsOnDisk(LocationTileMap::tileUrl(16, tile.wrappedColumn, tile.row)->toString()));
    // The default store keeps its own folder and limit.
    EXPECT_EQ(ImageCache::instance().diskLimit(), ImageCache::maxDiskFiles);
    // An empty default folder shows that no tile was written to the general picture cache.
    EXPECT_TRUE(QDir(ImageCache::instance().diskFolder()).entryList(QDir::Files).isEmpty());
}

TEST_F(LocationTilesTest, ThePageShowsTheTilesUnderTheAddressWithThePinOnThePlace)
{
    DesktopLocationMap page(place(39.99157, 116.39046, QStringLiteral("国家体育场 鸟巢")));
    page.resize(760, 640);
    page.show();
    ASSERT_NE(page.map(), nullptr);
    LocationTileMap *map = page.map();
    const int expected = tilesInView(*map);
    ASSERT_TRUE(test_wait::until([&] { return map->decodedTileCount() == expected; }));
    test_wait::drain(3);
    saveSnapshot(&page, QStringLiteral("location_map_page"));
    // The map starts under the address and fills the rest; the pin's tip is the map's middle.
    EXPECT_EQ(map->y(), page.addressLabel()->geometry().bottom() + 1);
    EXPECT_EQ(map->geometry().bottom(), page.height() - 1);
    // The offset (18, 36) is the tip within the 36 x 36 pin: halfway across, at the bottom edge.
    const QPoint tip = map->mapTo(&page, map->pin()->geometry().topLeft() + QPoint(18, 36));
    EXPECT_EQ(tip, map->mapTo(&page, QPoint(map->width() / 2, map->height() / 2)));
    // The pin is drawn red over the tiles.
    const QImage shot = page.grab().toImage();
    const QColor pin = shot.pixelColor(map->mapTo(&page, map->pin()->geometry().center() + QPoint(0, 6)));
    EXPECT_GT(pin.red(), 180);
    EXPECT_LT(pin.green(), 90);
}

TEST(ImageCacheStoreTest, StoreNamesArePlainFileNames)
{
    // A store's name becomes a folder name, so path parts, both kinds of slash and letters outside
    // ASCII are refused, and so is the name image_cache.
    for (const char *bad : {"", "..", ".", "../tiles", "a/b", "a\\b", "image_cache", "名字"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ImageCache::store(QString::fromUtf8(bad), 10), std::invalid_argument);
    }
    ImageCache &a = ImageCache::store(QStringLiteral("location-map-test-store"), 7);
    // Asking again under a known name returns the same store, and the limit passed here, 99, is
    // ignored.
    ImageCache &b = ImageCache::store(QStringLiteral("location-map-test-store"), 99);
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(b.diskLimit(), 7) << "the first use decides";
    EXPECT_TRUE(a.diskFolder().endsWith(QStringLiteral("/location-map-test-store")));
}

// ---- The page ----------------------------------------------------------------------------------------

TEST(DesktopLocationMapTest, ThePageShowsWhatTheBodyAllows)
{
    ScopedEnv tiles("TELVI_MAP_TILE_HOST", kRefusedHost);
    struct Case {
        const char *name;
        std::optional<double> latitude, longitude;
        const char *amapHost;
        bool map, link;
    };
    // Map and link are decided separately. Latitude 86 is beyond the square world's 85.05, so
    // there is no map, yet the web map can be opened; a refused web host takes away the link and
    // leaves the map.
    const Case cases[] = {
        {"a usable place", 39.9, 116.4, "https://uri.amap.com", true, true},
        {"beyond the map's latitude", 86.0, 116.4, "https://uri.amap.com", false, true},
        {"the null island", 0.0, 0.0, "https://uri.amap.com", false, false},
        {"no coordinates", std::nullopt, std::nullopt, "https://uri.amap.com", false, false},
        {"a web map host that is not allowed", 39.9, 116.4, "http://uri.amap.com", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv amap("TELVI_AMAP_MARKER_HOST", c.amapHost);
        DesktopLocationMap page(place(c.latitude, c.longitude));
        page.resize(800, 600);
        page.show();
        // Parts that do not apply are absent, with a null pointer, not merely hidden. The map and
        // the label saying there is no point exclude each other.
        EXPECT_EQ(page.map() != nullptr, c.map);
        EXPECT_EQ(page.noPointLabel() != nullptr, !c.map);
        if (!c.map)
            EXPECT_EQ(page.noPointLabel()->text(), S::current()->location_no_point());
        EXPECT_EQ(page.openButton() != nullptr, c.link);
        if (c.link)
            EXPECT_EQ(page.openButton()->toolTip(), S::current()->location_open_in_amap());
        EXPECT_EQ(page.navBar()->title(), QStringLiteral("国家体育场"));
        ASSERT_NE(page.addressLabel(), nullptr);
    }
    // A title that only repeats the coordinates gives the catalogue's word; no address, no label.
    DesktopLocationMap bare(place(39.9, 116.4, QStringLiteral("39.9, 116.4"), std::nullopt));
    EXPECT_EQ(bare.title(), QStringLiteral("位置"));
    EXPECT_EQ(bare.addressLabel(), nullptr);
}

TEST(DesktopLocationMapTest, ALongAddressTakesAtMostThreeLines)
{
    ScopedEnv tiles("TELVI_MAP_TILE_HOST", kRefusedHost);
    QString longAddress;
    for (int i = 0; i < 30; ++i)
        longAddress += QStringLiteral("浙江省杭州市西湖区某某街道第%1号 ").arg(i);
    DesktopLocationMap page(place(30.25, 120.15, QStringLiteral("西湖"), longAddress));
    page.resize(420, 600);
    page.show();
    QLabel *label = page.addressLabel();
    ASSERT_NE(label, nullptr);
    test_wait::drain(3);
    // The expected height comes from the label's own font and margins, so the check does not
    // depend on the fonts installed.
    const int line = label->fontMetrics().lineSpacing();
    const QMargins m = label->contentsMargins();
    EXPECT_EQ(label->height(), m.top() + m.bottom() + 3 * line);
    EXPECT_EQ(label->text(), longAddress.trimmed()) << "the text itself stays whole";
    EXPECT_GT(page.map()->height(), 300) << "the map takes the rest";

    DesktopLocationMap shortPage(place(30.25, 120.15, QStringLiteral("西湖"), QStringLiteral("杭州")));
    shortPage.resize(420, 600);
    shortPage.show();
    test_wait::drain(3);
    // A short address takes a single line, so three lines are a ceiling and not a fixed height.
    EXPECT_EQ(shortPage.addressLabel()->height(), m.top() + m.bottom() + line);
}

TEST(DesktopLocationMapTest, TheWebMapAndTheCopyrightPageOpenOutsideAndAFailureSaysSo)
{
    ScopedEnv tiles("TELVI_MAP_TILE_HOST", kRefusedHost);
    ScopedEnv amap("TELVI_AMAP_MARKER_HOST", "https://uri.amap.com");
    ScopedEnv copyright("TELVI_MAP_COPYRIGHT_HOST", "https://www.openstreetmap.org");
    struct Case {
        FakeUrlLauncher::Answer answer;
        bool snack;
    };
    // A launcher that declines and one that fails with either kind of error lead to the same
    // message; a successful launch shows none.
    const Case cases[] = {
        {FakeUrlLauncher::Answer::opened, false},
        {FakeUrlLauncher::Answer::declined, true},
        {FakeUrlLauncher::Answer::platformError, true},
        {FakeUrlLauncher::Answer::logicError, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.answer));
        // A new host for each case starts with an empty list of launches. It is declared before
        // the window, so the widgets are destroyed while the launcher still exists.
        LauncherHost host;
        host.launcher->answer = c.answer;
        QWidget window;
        window.resize(900, 640);
        // The window owns the page and deletes it at the end of the case.
        auto *page = new DesktopLocationMap(place(39.908722, 116.397499), &window);
        page->resize(window.size());
        window.show();
        QTest::mouseClick(page->openButton(), Qt::LeftButton);
        ASSERT_TRUE(test_wait::until([&] { return host.launcher->launched.size() == 1; }));
        const QUrl web = host.launcher->launched.first();
        EXPECT_EQ(web.scheme(), QStringLiteral("https"));
        EXPECT_EQ(web.host(), QStringLiteral("uri.amap.com"));
        EXPECT_EQ(web.path(), QStringLiteral("/marker"));
        // The link gives longitude before latitude, the reverse of the order in place(), with the
        // comma encoded as %2C.
        EXPECT_TRUE(
            web.query().startsWith(QStringLiteral("position=116.397499%2C39.908722&coordinate=wgs84")));
        test_wait::drain(3);
        EXPECT_EQ(ExternalBrowserFallback::snackBarText(page),
                  c.snack ? S::current()->browser_open_failed() : QString());

        // The second launch goes through the same fake, so it is waited for as entry 2 and read at
        // index 1.
        QTest::mouseClick(page->map()->attributionButton(), Qt::LeftButton);
        ASSERT_TRUE(test_wait::until([&] { return host.launcher->launched.size() == 2; }));
        EXPECT_EQ(host.launcher->launched[1],
                  QUrl(QStringLiteral("https://www.openstreetmap.org/copyright")));
        EXPECT_EQ(page->map()->attributionButton()->text(), QStringLiteral("© OpenStreetMap contributors"));
    }
    // Without any launcher the browser cannot open either.
    LauncherHost none(false);
    QWidget window;
    auto *page = new DesktopLocationMap(place(39.908722, 116.397499), &window);
    window.resize(900, 640);
    page->resize(window.size());
    window.show();
    QTest::mouseClick(page->openButton(), Qt::LeftButton);
    // There is no launch to wait for here, so the wait is for the message itself.
    ASSERT_TRUE(test_wait::until([&] { return !ExternalBrowserFallback::snackBarText(page).isEmpty(); }));
    EXPECT_EQ(ExternalBrowserFallback::snackBarText(page), S::current()->browser_open_failed());
}

} // namespace location_map_test
