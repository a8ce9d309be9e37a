/*
 * Checks how a shared position becomes a title, an address, a map point, a marker link and, at the
 * end, an open map page. The body() helper builds the message for each test, and the conversions
 * are then called directly and compared with fixed answers. The link tests also depend on state
 * outside their arguments, the loaded language and an environment variable, and set it before they
 * call. The last fixture nests one navigator inside another and checks which of the two receives
 * the page.
 */
#include <QUrlQuery>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "app/components/f_nav_bar.h"
#include "app/desktop/desktop_location.h"
#include "app/desktop/desktop_location_coordinates.h"
#include "app/desktop/desktop_location_map.h"
#include "app/desktop/desktop_workspace.h"
#include "app/generated/toolkit_locale.h"
#include "app/router/navigator.h"
#include "app/views/chat/entity/location_msg_entity.h"
#include "l10n/s.h"
#include "tests/support/scoped_env.h"
#include "tests/support/wait_until.h"

namespace location_coordinates_test {

namespace {

using namespace desktop_location_coordinates;

// Latitude comes first here, while the marker link writes longitude first, so swapped values are
// easy to overlook. Leaving out the system leaves coordinateSystem absent, and the map point tests
// show that such a point is treated as GCJ-02, not as WGS 84.
LocationMsgEntity body(std::optional<double> latitude, std::optional<double> longitude,
                       std::optional<QString> title = std::nullopt,
                       std::optional<QString> address = std::nullopt,
                       std::optional<QString> system = std::nullopt)
{
    LocationMsgEntity e;
    e.latitude = latitude;
    e.longitude = longitude;
    e.title = std::move(title);
    e.address = std::move(address);
    e.coordinateSystem = std::move(system);
    return e;
}

// The title tests pass this in, but the page test at the end compares the page's own title with
// it, so it must stay equal to the text the map page falls back to.
const QString kFallback = QStringLiteral("位置");

struct TitleCase {
    const char *name;
    std::optional<QString> title;
    QString expected; // empty: the fallback
};

class LocationTitle : public ::testing::TestWithParam<TitleCase> {};

TEST_P(LocationTitle, aTitleThatOnlyRepeatsTheCoordinatesGivesTheFallback)
{
    const TitleCase &c = GetParam();
    const QString expected = c.expected.isEmpty() ? kFallback : c.expected;
    // Each text is judged against this one position. A pair that names another place, such as
    // 31.230416,121.473701, therefore has to survive as the title.
    EXPECT_EQ(desktopLocationTitle(body(39.908722, 116.397499, c.title), kFallback), expected);
    // The address follows the same rule, with none in place of the fallback.
    const std::optional<QString> address =
        desktopLocationAddress(body(39.908722, 116.397499, std::nullopt, c.title));
    // The two outcomes need separate checks because an address has no fallback: a dropped one must
    // be nullopt, not an optional holding an empty string.
    if (c.expected.isEmpty()) {
        EXPECT_EQ(address, std::nullopt);
    } else {
        EXPECT_EQ(address, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LocationTitle,
    ::testing::Values(TitleCase{"latitudeFirst", QStringLiteral("39.908722,116.397499"), {}},
                      TitleCase{"longitudeFirst", QStringLiteral("116.397499,39.908722"), {}},
                      TitleCase{"fullWidthComma", QStringLiteral("39.908722，116.397499"), {}},
                      TitleCase{"spacesAndMoreDecimals", QStringLiteral("  39.9087220 , 116.39749900 "), {}},
                      TitleCase{"signs", QStringLiteral("+39.908722,+116.397499"), {}},
                      TitleCase{"roundsToTheSameSixDecimals", QStringLiteral("39.9087221,116.3974994"), {}},
                      TitleCase{"cutToOneDecimal", QStringLiteral("39.9,116.4"),
                                QStringLiteral("39.9,116.4")},
                      TitleCase{"otherCoordinates", QStringLiteral("31.230416,121.473701"),
                                QStringLiteral("31.230416,121.473701")},
                      TitleCase{"threeNumbers", QStringLiteral("39.908722,116.397499,1"),
                                QStringLiteral("39.908722,116.397499,1")},
                      TitleCase{"name", QStringLiteral(" 天安门广场 "), QStringLiteral("天安门广场")},
                      TitleCase{"blank", QStringLiteral("   "), {}}, TitleCase{"absent", std::nullopt, {}}),
    [](const ::testing::TestParamInfo<TitleCase> &info) { return std::string(info.param.name); });

// With half of the position absent there is nothing for the text to repeat, so it is kept even
// though it looks like coordinates. The title call lacks the latitude and the address call the
// longitude, which covers both halves.
TEST(LocationTitleWithoutCoordinates, aPairIsShownWhenTheBodyHasNoPosition)
{
    EXPECT_EQ(desktopLocationTitle(body(std::nullopt, 116.397499, QStringLiteral("39.908722,116.397499")),
                                   kFallback),
              QStringLiteral("39.908722,116.397499"));
    EXPECT_EQ(
        desktopLocationAddress(body(39.908722, std::nullopt, {}, QStringLiteral("39.908722,116.397499"))),
        QStringLiteral("39.908722,116.397499"));
}

// Fixed notation lets the expected points be compared as text, so differences too small to change
// the sixth decimal do not count.
QString six(double v)
{
    return QString::number(v, 'f', 6);
}

TEST(LocationMapPoint, gcjPointIsShiftedBackToWgs84)
{
    const std::optional<LatLng> p = desktopMapPoint(body(39.908722, 116.397499));
    // No system is given, so the point is taken as GCJ-02 and moved back: the latitude drops by
    // 0.001401 and the longitude by 0.006241 degrees.
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(six(p->latitude), QStringLiteral("39.907321"));
    EXPECT_EQ(six(p->longitude), QStringLiteral("116.391258"));
    // Shifting the answer forward lands on the shared point again.
    const LatLng d = gcjOffset(*p);
    // gcjOffset gives a difference in degrees, not a point, and takes it at the WGS 84 position.
    // Subtracting the offset found at the shared point just once would miss by far more than 1e-7
    // degrees, which is about a centimetre of latitude, so this tolerance demands a closer
    // inverse.
    EXPECT_NEAR(p->latitude + d.latitude, 39.908722, 1e-7);
    EXPECT_NEAR(p->longitude + d.longitude, 116.397499, 1e-7);
}

struct PointCase {
    const char *name;
    LocationMsgEntity body;
    std::optional<LatLng> point; // none: no map point
    // Kept apart from the point because a position can have a link and still no place on the map,
    // as latitude 86 does.
    bool link;
};

TEST(LocationMapPoint, pointsOutsideTheShiftedAreaOrInWgs84StayAndUnusablePointsGiveNone)
{
    // Latitudes 60 with longitude 116, and 39.9 with 72, lie outside the box where the shift
    // applies, so they come back unchanged; inside the box, wgs84 as the system prevents the
    // shift. Latitude 86 is a valid coordinate but lies past the Web Mercator limit of
    // 85.05112878, so only the link remains. The point (0, 0) gives neither.
    const PointCase cases[] = {
        {"zero", body(0.0, 0.0), std::nullopt, false},
        {"northOfTheBox", body(60.0, 116.0), LatLng{60.0, 116.0}, true},
        {"westOfTheBox", body(39.9, 72.0), LatLng{39.9, 72.0}, true},
        {"wgs84InsideTheBox", body(39.908722, 116.397499, {}, {}, QStringLiteral("wgs84")),
         LatLng{39.908722, 116.397499}, true},
        {"beyondMercator", body(86.0, 116.0), std::nullopt, true},
        {"atTheMercatorLimit", body(-85.05112878, 10.0), LatLng{-85.05112878, 10.0}, true},
        {"invalid", body(91.0, 116.0), std::nullopt, false},
        {"noLongitude", body(39.9, std::nullopt), std::nullopt, false},
    };
    for (const PointCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(desktopMapPoint(c.body), c.point);
        EXPECT_EQ(desktopAmapLocationUri(c.body).has_value(), c.link);
    }
    // A point inside the box with only latitude 0 is no (0, 0): it is shifted, not dropped.
    EXPECT_TRUE(desktopMapPoint(body(0.0, 100.0)).has_value());
}

TEST(LocationLink, markerLinkCarriesTheStoredPointAndItsKeysInOrder)
{
    // The body has no title, so the name in the link comes from the loaded language. The load
    // therefore has to come before the link is built.
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")});
    const std::optional<QUrl> link = desktopAmapLocationUri(body(39.908722, 116.397499));
    ASSERT_TRUE(link.has_value());
    // The position is the stored point, not the one shifted back to 116.391258,39.907321, and the
    // coordinate key tells the map which system it is in. In the fully encoded form the comma
    // between the numbers must appear as %2C.
    EXPECT_EQ(
        link->toString(QUrl::FullyEncoded),
        QStringLiteral("https://uri.amap.com/marker?position=116.397499%2C39.908722&coordinate=gaode"
                       "&name=%E5%88%86%E4%BA%AB%E7%9A%84%E4%BD%8D%E7%BD%AE&src=MarvoDesktop&callnative=0"));
    const QList<QPair<QString, QString>> items = QUrlQuery(*link).queryItems(QUrl::FullyDecoded);
    // This has to stop the test on failure, since the checks below index up to items[4].
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0], qMakePair(QStringLiteral("position"), QStringLiteral("116.397499,39.908722")));
    EXPECT_EQ(items[1].first, QStringLiteral("coordinate"));
    EXPECT_EQ(items[2], qMakePair(QStringLiteral("name"), QStringLiteral("分享的位置")));
    EXPECT_EQ(items[3].first, QStringLiteral("src"));
    EXPECT_EQ(items[4], qMakePair(QStringLiteral("callnative"), QStringLiteral("0")));

    const std::optional<QUrl> wgs =
        desktopAmapLocationUri(body(-33.5, 151.25, {}, {}, QStringLiteral("wgs84")));
    ASSERT_TRUE(wgs.has_value());
    EXPECT_EQ(QUrlQuery(*wgs).queryItemValue(QStringLiteral("coordinate")), QStringLiteral("wgs84"));
    // Short values are padded to six decimals, 151.25 to 151.250000, and a southern latitude keeps
    // its minus sign.
    EXPECT_EQ(QUrlQuery(*wgs).queryItemValue(QStringLiteral("position"), QUrl::FullyDecoded),
              QStringLiteral("151.250000,-33.500000"));

    // The place's name on the map follows the language chosen.
    S::load(ToolkitLocale{QStringLiteral("en"), std::nullopt, QStringLiteral("US")});
    EXPECT_EQ(QUrlQuery(*desktopAmapLocationUri(body(1, 2)))
                  .queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded),
              QStringLiteral("Shared location"));
}

TEST(LocationLink, theHostComesFromTheSettingAndMustBeSafe)
{
    {
        // Plain http is accepted for the loopback address, while the same scheme with another host
        // is refused below. The trailing slash of the setting must not double the one before
        // marker.
        ScopedEnv host("TELVI_AMAP_MARKER_HOST", "http://127.0.0.1:8123/");
        const std::optional<QUrl> link = desktopAmapLocationUri(body(1.0, 2.0));
        ASSERT_TRUE(link.has_value());
        EXPECT_EQ(link->host(), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(link->port(), 8123);
        EXPECT_EQ(link->path(), QStringLiteral("/marker"));
    }
    {
        // A bare host name carries no scheme, and https is put in front of it.
        ScopedEnv host("TELVI_AMAP_MARKER_HOST", "maps.example.org");
        const std::optional<QUrl> link = desktopAmapLocationUri(body(1.0, 2.0));
        ASSERT_TRUE(link.has_value());
        EXPECT_EQ(link->scheme(), QStringLiteral("https"));
        EXPECT_EQ(link->host(), QStringLiteral("maps.example.org"));
    }
    // A refused setting gives no link at all instead of falling back to the default host. The
    // values cover http to a host that is not local, a user name before the host, another scheme,
    // a missing host, and a path with a query.
    for (const char *unsafe : {"http://maps.example.org", "https://user@maps.example.org",
                               "ftp://maps.example.org", "https://", "https://maps.example.org/x?y=1"}) {
        SCOPED_TRACE(unsafe);
        ScopedEnv host("TELVI_AMAP_MARKER_HOST", unsafe);
        EXPECT_EQ(desktopAmapLocationUri(body(1.0, 2.0)), std::nullopt);
    }
}

// A window with a root navigator, and on it a page holding a marked detail pane with its own navigator.
class SharedCoordinatesPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The duration is static and is set before the first push, because the tests read
        // topPage() straight after opening a page.
        Navigator::setTransitionDurationMs(0);
        window = std::make_unique<QWidget>();
        window->resize(900, 600);
        root = new Navigator(window.get());
        root->setRoot(true);
        root->setGeometry(window->rect());
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        outside = new QWidget(page);
        column->addWidget(outside);
        auto *pane = new QWidget(page);
        // The mark is what lets a widget inside this pane open pages on paneNav, while one outside
        // it uses root.
        desktop_workspace::markDetailPane(pane);
        auto *paneColumn = new QVBoxLayout(pane);
        paneNav = new Navigator(pane);
        paneColumn->addWidget(paneNav);
        column->addWidget(pane, 1);
        inside = new QWidget;
        // This gives paneNav a depth of 1 before a map opens, the number the test compares with
        // later.
        paneNav->pushPage(inside, Navigator::Transition::none);
        root->pushPage(page, Navigator::Transition::none);
        window->show();
        ASSERT_TRUE(test_wait::forExposed(window.get()));
    }
    void TearDown() override { window.reset(); }

    std::unique_ptr<QWidget> window;
    Navigator *root = nullptr;
    Navigator *paneNav = nullptr;
    QWidget *outside = nullptr;
    QWidget *inside = nullptr;
};

TEST_F(SharedCoordinatesPage, opensOnTheRootOutsideAPaneAndInsideThePaneFromIt)
{
    PageResult fromOutside =
        desktop_location::showSharedCoordinates(outside, body(39.908722, 116.397499, QStringLiteral("故宫")));
    auto *map = qobject_cast<DesktopLocationMap *>(root->topPage());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->title(), QStringLiteral("故宫"));
    EXPECT_EQ(map->navBar()->title(), QStringLiteral("故宫"));
    // An unchanged depth shows that the map went to root alone.
    EXPECT_EQ(paneNav->depth(), 1);
    EXPECT_FALSE(fromOutside.isComplete());
    root->pop();
    // The result may complete only after the pop has returned, so the test waits for it.
    EXPECT_TRUE(test_wait::until([&] { return fromOutside.isComplete(); }));

    // This title only repeats the position, so the page has to apply the same rule as
    // desktopLocationTitle and show the fallback.
    desktop_location::showSharedCoordinates(
        inside, body(39.908722, 116.397499, QStringLiteral("39.908722,116.397499")));
    auto *inPane = qobject_cast<DesktopLocationMap *>(paneNav->topPage());
    ASSERT_NE(inPane, nullptr);
    EXPECT_EQ(inPane->title(), kFallback);
    // The page keeps the coordinates as shared; the shift to WGS 84 must not be written into its
    // body.
    EXPECT_DOUBLE_EQ(*inPane->body().latitude, 39.908722);
    EXPECT_EQ(root->depth(), 1);
}

} // namespace

} // namespace location_coordinates_test
