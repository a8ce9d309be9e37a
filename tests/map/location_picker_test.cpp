/*
 * Drives a LocationPicker with real clicks and keys against an in-process devservice and a
 * scripted position provider, then checks the widgets, the requests that were sent and the value
 * the route returns. Tests that need the page set up the provider and the devservice first and
 * then call open(), which pushes the picker above a plain base page and waits until it is idle.
 * The route's outcome comes back through a shared optional that closed() and picked() read. The
 * picker is gone once its route has closed, so anything a test compares afterwards is copied out
 * of it beforehand.
 */
#include <QAbstractButton>
#include <QImage>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "app/components/image_cache.h"
#include "app/components/list/refresh_list_view.h"
#include "app/components/spin_kit_circle.h"
#include "app/desktop/location_tile_map.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/views/chat/location_picker.h"
#include "app/views/chat/place_list_model.h"
#include "app/views/chat/place_row_delegate.h"
#include "devservice/map_tiles.h"
#include "devservice/message_endpoints.h"
#include "tests/auth/login_page_snapshot.h"
#include "tests/map/location_places_fixture.h"
#include "tests/support/wait_until.h"
#include "l10n/s.h"
#include "app/generated/toolkit_locale.h"

namespace location_picker_test {

namespace {

using location_places::FakeLocationService;
using Mode = FakeLocationService::Mode;

// The tests refuse, hold and release this path, and the fixture counts requests by the same
// constant, so a changed path stays consistent.
const QString kPath = QString::fromLatin1(MapPlaces::kPath);

// Shortens the two waits that tests run into on purpose: 60 ms for a provider that never answers
// and 150 ms for tiles that never arrive.
LocationPicker::Timing shortTiming()
{
    LocationPicker::Timing t;
    // The search bound stays long: a loaded machine must not turn a good reply into a time-out.
    t.vm = LocationVm::Timing{std::chrono::milliseconds(60), std::chrono::milliseconds(5000)};
    // A pick with all tiles held closes the page only after this bound, yet the bound must outlast
    // the checks made straight after the tap.
    t.snapshot = std::chrono::milliseconds(150);
    return t;
}

} // namespace

// The picker opened on the root navigator of a 400 x 800 window, above a plain page, its result kept.
class LocationPickerTest : public location_places::PlacesFixture {
protected:
    // The order matters: the service, the environment and the provider come from the base SetUp,
    // and the tile folder is chosen before a picker can ask for tiles.
    void SetUp() override
    {
        S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
        PlacesFixture::SetUp();
        ASSERT_TRUE(m_cache.isValid());
        // The tile store is reached through a static accessor and so outlives a test. A fresh
        // folder for each one keeps tiles on disk from leaking over, which would upset the test
        // that expects 0 decoded tiles.
        LocationTileMap::tileStore().setDiskFolder(m_cache.filePath(QStringLiteral("tiles")));
        // Page animations would otherwise add their duration to the waits for a page to open or
        // close.
        Navigator::setTransitionDurationMs(0);
        window = std::make_unique<QWidget>();
        window->resize(400, 800);
        nav = new Navigator(window.get());
        nav->setRoot(true);
        nav->setGeometry(window->rect());
        base = new QWidget;
        nav->pushPage(base, Navigator::Transition::none);
        window->show();
        ASSERT_TRUE(test_wait::forExposed(window.get()));
    }
    // The window goes first, taking the navigator with it, while the devservice, the environment
    // and the provider that a still open page may use are all in place.
    void TearDown() override
    {
        window.reset();
        PlacesFixture::TearDown();
    }

    // Opens the picker and waits until locating and the first page (if any) are over.
    LocationPicker *open(bool snapshotMode)
    {
        // The member is overwritten on each call, so a test that opens several pickers must close
        // the earlier one first.
        picker = new LocationPicker(snapshotMode, shortTiming());
        // The outcome is shared with the task: a route that completes after this test must not write
        // into the next one.
        result = std::make_shared<std::optional<std::optional<QVariant>>>();
        // The lambda captures nothing and takes all it needs as parameters. Parameters are kept in
        // the coroutine frame, whereas captures would sit in the lambda object, which is destroyed
        // when open() returns while the task is still suspended.
        auto task = [](QWidget *context, QWidget *page,
                       std::shared_ptr<std::optional<std::optional<QVariant>>> out) -> QCoro::Task<void> {
            auto opened = RouterManager::navigateTo(context, page); // docs/coroutines.md
            *out = co_await std::move(opened);
        };
        startDetached(task(base, picker, result), "test: open the picker");
        // This asks only that the picker is on top and nothing is running, so a refused search or
        // a missing position ends the wait as well. Each test checks for itself which outcome it
        // got.
        EXPECT_TRUE(test_wait::until([&] {
            return nav->topPage() == picker && !picker->vm().isLocating() &&
                   !picker->vm().isRequestInFlight();
        }));
        return picker;
    }

    // Accepts null as not visible, because parts such as the map exist only in some states.
    // Visibility is judged relative to the window, so a hidden parent in between counts too.
    bool visible(QWidget *w) const { return w && w->isVisibleTo(window.get()); }

    // The rectangle is in viewport coordinates and is useful for a click only while the row is
    // scrolled into view.
    QRect rowRect(int row) const
    {
        return picker->placeList()->visualRect(picker->placeModel()->index(row, 0));
    }
    // Item views receive their mouse events on the viewport, so the click is sent there and not to
    // the list itself.
    void tapRow(int row)
    {
        QTest::mouseClick(picker->placeList()->viewport(), Qt::LeftButton, {}, rowRect(row).center());
    }

    // Unwraps three layers: whether the route completed, whether it carried a value, and whether
    // that value is a LocationEntity. An open page, a page left with back and a wrong type all
    // give nullopt, so wait for closed() first to tell them apart.
    std::optional<LocationEntity> picked() const
    {
        if (!closed() || !**result || !(**result)->canConvert<LocationEntity>())
            return std::nullopt;
        return (**result)->value<LocationEntity>();
    }

    // Owns the navigator as its parent; nav is a plain pointer that dangles once the window is
    // reset.
    std::unique_ptr<QWidget> window;
    Navigator *nav = nullptr;
    // Serves as the context for opening the picker and as the page expected on top again after it
    // closes.
    QWidget *base = nullptr;
    // Not owned here and not cleared on close, so it must not be dereferenced after closed() turns
    // true.
    LocationPicker *picker = nullptr;
    bool closed() const { return result && result->has_value(); }

    // Set once the picker's route completed: empty inside when it closed without a place.
    std::shared_ptr<std::optional<std::optional<QVariant>>> result;

private:
    // Removed with the fixture object, which happens after TearDown has destroyed the window.
    QTemporaryDir m_cache;
};

TEST_F(LocationPickerTest, WithoutAPositionTheMapAreaOffersARelocateAndTheSearchIsDisabled)
{
    // A reading of 0, 0 counts as no position: no map is built and no nearby request goes out.
    location->answer = FakeLocationService::at(0, 0);
    open(false);
    EXPECT_EQ(picker->relocateButton()->text(), S::current()->location_no_position());
    EXPECT_TRUE(visible(picker->relocateButton()));
    EXPECT_EQ(picker->map(), nullptr);
    EXPECT_FALSE(picker->searchBox()->isEnabled());
    EXPECT_FALSE(picker->searchButton()->isEnabled());
    EXPECT_EQ(picker->searchBox()->placeholderText(), S::current()->location_search_hint());
    EXPECT_EQ(picker->searchButton()->toolTip(), QStringLiteral("搜索"));
    EXPECT_EQ(nearbyRequests(), 0);

    // A provider that never answers: the spinner while locating, the same offer after the bound.
    location->mode = Mode::never;
    // The click is handled before mouseClick returns, so the locating state can be checked on the
    // next line without a wait.
    QTest::mouseClick(picker->relocateButton(), Qt::LeftButton);
    EXPECT_TRUE(picker->vm().isLocating());
    EXPECT_TRUE(visible(picker->locatingSpinner()));
    EXPECT_FALSE(visible(picker->relocateButton()));
    ASSERT_TRUE(test_wait::until([&] { return !picker->vm().isLocating(); }));
    EXPECT_TRUE(visible(picker->relocateButton()));

    // The provider recovers: the retry fixes the position and the map and places follow.
    location->mode = Mode::answer;
    location->answer = FakeLocationService::at(39.9, 116.4);
    QTest::mouseClick(picker->relocateButton(), Qt::LeftButton);
    // A full first page holds 20 places, so this size shows that both the position and the search
    // that follows it succeeded.
    ASSERT_TRUE(test_wait::until([&] { return picker->placeModel()->size() == 20; }));
    ASSERT_NE(picker->map(), nullptr);
    EXPECT_TRUE(visible(picker->map()));
    EXPECT_FALSE(visible(picker->relocateButton()));
    EXPECT_EQ(picker->map()->zoom(), 12);
    EXPECT_TRUE(picker->searchBox()->isEnabled());
    EXPECT_TRUE(picker->searchButton()->isEnabled());
    // One question from opening the page and one from each of the two taps on the relocate button.
    EXPECT_EQ(location->asked, 3);
}

TEST_F(LocationPickerTest, TheMapIsCentredOnThePositionWithOnePinAndARecentreButtonLowerRight)
{
    open(false);
    LocationTileMap *map = picker->map();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->marker(), LocationTileMap::project({39.9, 116.4}));
    EXPECT_EQ(map->centre(), map->marker());
    EXPECT_EQ(map->findChildren<QWidget *>(QStringLiteral("locationMapPin")).size(), 1);
    QAbstractButton *recentre = map->recentreButton();
    EXPECT_EQ(recentre->toolTip(), S::current()->location_back_to_current());
    // Maps the button into the map's coordinates, so the comparison with half the width and height
    // holds however deeply the button is nested.
    const QRect at(recentre->mapTo(map, QPoint(0, 0)), recentre->size());
    EXPECT_GT(at.center().x(), map->width() / 2);
    EXPECT_GT(at.center().y(), map->height() / 2) << "lower right";

    // Changes both zoom and centre, because the recentre button has to restore both: zoom from 15
    // back to 12 and the centre back to the marker.
    map->updateViewport(15, {}, QPointF(120, -80));
    // Without this check the test would also pass if the viewport had never moved.
    ASSERT_NE(map->centre(), map->marker());
    QTest::mouseClick(recentre, Qt::LeftButton);
    EXPECT_EQ(map->centre(), map->marker());
    EXPECT_EQ(map->zoom(), 12);

    // The shared-place map keeps its own start and texts.
    LocationTileMap shared({39.9, 116.4});
    EXPECT_EQ(shared.zoom(), 16);
    EXPECT_EQ(shared.recentreButton()->toolTip(), S::current()->location_back_to_shared());
}

// Latitude stops at the Mercator limit, so 90 becomes the limit. Longitude wraps into the range
// from -180 up to but not including 180: 190 - 360 gives -170, 540 - 360 gives 180 and so -180,
// and 180 itself becomes -180.
TEST_F(LocationPickerTest, TheMapCentreClampsLatitudeAndWrapsLongitude)
{
    const double limit = desktop_location_coordinates::kMercatorLatitudeLimit;
    struct Case {
        double latitude, longitude, expectedLatitude, expectedLongitude;
    } cases[] = {
        {39.9, 116.4, 39.9, 116.4}, {90, 180, limit, -180}, {-90, -180, -limit, -180},
        {10, 190, 10, -170},        {10, -190, 10, 170},    {10, 540, 10, -180},
    };
    for (const Case &c : cases) {
        const auto centre = LocationPicker::mapCentre(c.latitude, c.longitude);
        EXPECT_DOUBLE_EQ(centre.latitude, c.expectedLatitude) << c.latitude;
        EXPECT_DOUBLE_EQ(centre.longitude, c.expectedLongitude) << c.longitude;
    }
}

TEST_F(LocationPickerTest, PlacesShowNameAndAddressAndATapClosesThePageWithThePlace)
{
    open(false);
    ASSERT_EQ(picker->placeModel()->size(), 20);
    // Taken by value, since the view model's list cannot be read after the tap has closed the
    // page.
    const LocationEntity first = picker->vm().places().front();
    auto *delegate = qobject_cast<PlaceRowDelegate *>(picker->placeList()->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    // Reads the texts from the delegate's layout, so the check covers what the row shows and not
    // just what the model holds.
    const RowLayout layout = delegate->layoutInView(picker->placeList(), picker->placeModel()->index(0, 0));
    EXPECT_EQ(layout.text(QStringLiteral("title")), first.locationName);
    EXPECT_EQ(layout.text(QStringLiteral("subtitle")), first.locationArea);
    EXPECT_TRUE(first.locationArea.startsWith(QStringLiteral("北京市北京市")));
    EXPECT_EQ(picker->currentPositionRow(), nullptr) << "only in snapshot mode";

    tapRow(0);
    ASSERT_TRUE(test_wait::until([&] { return closed(); }));
    const std::optional<LocationEntity> place = picked();
    ASSERT_TRUE(place);
    EXPECT_EQ(place->locationName, first.locationName);
    EXPECT_EQ(place->locationArea, first.locationArea);
    EXPECT_EQ(place->longitude, first.longitude);
    EXPECT_EQ(place->latitude, first.latitude);
    EXPECT_FALSE(place->image) << "no picture outside snapshot mode";
    EXPECT_EQ(nav->topPage(), base);
}

TEST_F(LocationPickerTest, BackClosesWithoutAResult)
{
    open(true);
    ASSERT_TRUE(nav->maybePop());
    ASSERT_TRUE(test_wait::until([&] { return closed(); }));
    // The first star reaches the route's outcome and the second the value inside it. The outcome
    // is set, as closed() has just been asserted, and the value is empty.
    EXPECT_FALSE(**result);
}

TEST_F(LocationPickerTest, TheSearchBoxKeepsFifteenCharactersAndEnterSearchesWithoutFocus)
{
    open(false);
    QLineEdit *box = picker->searchBox();
    box->setFocus();
    // Sixteen letters are typed and the last one, p, is dropped.
    QTest::keyClicks(box, QStringLiteral("abcdefghijklmnop"));
    EXPECT_EQ(box->text(), QStringLiteral("abcdefghijklmno"));
    // Text that arrives whole (an input method, a paste) is cut the same way.
    box->clear();
    // Sixteen characters again, ten numerals and six more, so only the final one is lost. The
    // limit counts characters and not bytes.
    box->insert(QStringLiteral("一二三四五六七八九十甲乙丙丁戊己"));
    EXPECT_EQ(box->text(), QStringLiteral("一二三四五六七八九十甲乙丙丁戊"));

    box->setText(QStringLiteral("星河广场"));
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_FALSE(box->hasFocus());
    // Opening the page made request 1, so this search is number 2. The count rises when the
    // devservice sees the request, which is before the reply is processed, so the in-flight flag
    // is needed as well.
    ASSERT_TRUE(test_wait::until([&] { return nearbyRequests() == 2 && !picker->vm().isRequestInFlight(); }));
    EXPECT_EQ(lastNearby().query.queryItemValue(QStringLiteral("keywords"), QUrl::FullyDecoded),
              QStringLiteral("星河广场"));
    // Guards the loop below, which would pass without checking anything if the list were empty.
    ASSERT_GT(picker->placeModel()->size(), 0);
    EXPECT_EQ(size_t(picker->placeModel()->size()), picker->vm().places().size());
    for (const LocationEntity &place : picker->placeModel()->records())
        EXPECT_TRUE(place.locationName.contains(QStringLiteral("星河广场")));

    // The button searches the same way.
    box->setText(QStringLiteral("滨江"));
    QTest::mouseClick(picker->searchButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([&] { return nearbyRequests() == 3 && !picker->vm().isRequestInFlight(); }));
    for (const LocationEntity &place : picker->placeModel()->records())
        EXPECT_TRUE(place.locationName.contains(QStringLiteral("滨江")));
}

TEST_F(LocationPickerTest, AFailedPageShowsTheRetryWhichAsksAgainAndTheProgressShowsWhileARequestRuns)
{
    // Must precede open(), because the first search starts on its own as soon as the position is
    // known.
    MessageEndpoints::of(dev()).refusePath(kPath);
    open(false);
    EXPECT_TRUE(visible(picker->retryButton()));
    EXPECT_EQ(picker->retryButton()->text(), S::current()->location_places_failed());
    EXPECT_FALSE(visible(picker->placeList()));
    EXPECT_FALSE(visible(picker->progressBar()));

    MessageEndpoints::of(dev()).allowPath(kPath);
    // Holding the reply keeps the request running, so the progress bar can be observed without
    // racing a fast answer.
    dev().holdPath(kPath);
    QTest::mouseClick(picker->retryButton(), Qt::LeftButton);
    EXPECT_TRUE(visible(picker->progressBar()));
    EXPECT_TRUE(visible(picker->placeList()));
    // Releasing before the request has arrived would find nothing to release, so wait until it is
    // held. The hold is lifted first so that later requests pass straight through.
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));
    dev().unholdPath(kPath);
    dev().releaseHeld(kPath);
    ASSERT_TRUE(test_wait::until([&] { return picker->placeModel()->size() == 20; }));
    EXPECT_FALSE(visible(picker->progressBar()));
    // The failed attempt did not advance the paging: the retry asks for page 1 again.
    EXPECT_EQ(lastNearby().query.queryItemValue(QStringLiteral("page")), QStringLiteral("1"));
}

TEST_F(LocationPickerTest, ScrollingTheListToItsEndLoadsTheNextPage)
{
    open(false);
    ASSERT_EQ(picker->placeModel()->size(), 20);
    // Reaching the end of the list is the only trigger here; 20 places then grow to 40 because the
    // second page is appended and does not replace the first.
    picker->placeList()->scrollToBottom();
    ASSERT_TRUE(test_wait::until([&] { return picker->placeModel()->size() == 40; }));
    EXPECT_EQ(lastNearby().query.queryItemValue(QStringLiteral("page")), QStringLiteral("2"));
}

TEST_F(LocationPickerTest, SnapshotModePicksTheRawPositionWithoutAPicture)
{
    open(true);
    QAbstractButton *row = picker->currentPositionRow();
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(visible(row));
    EXPECT_EQ(row->text(), S::current()->location_current());
    // The description is the latitude, then the longitude, each with six decimals. The picked
    // place carries the same text as its area.
    EXPECT_EQ(row->accessibleDescription(), QStringLiteral("39.900000, 116.400000"));
    QTest::mouseClick(row, Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([&] { return closed(); }));
    const std::optional<LocationEntity> place = picked();
    ASSERT_TRUE(place);
    EXPECT_TRUE(place->gps);
    EXPECT_EQ(place->locationName, S::current()->location_current());
    EXPECT_EQ(place->locationArea, QStringLiteral("39.900000, 116.400000"));
    EXPECT_FALSE(place->image);
    // Compares the whole text, so it pins the key order, the plain 116.4 in place of the padded
    // form, a null for the missing picture, and the absence of the gps flag.
    EXPECT_EQ(json_util::dump(place->toJson()),
              QStringLiteral(R"({"locationName":"当前位置","longitude":116.4,"latitude":39.9,)"
                             R"("locationArea":"39.900000, 116.400000","image":null})"));
}

TEST_F(LocationPickerTest, SnapshotModeAttachesAPictureOfTheMapAreaOnceTilesAreDrawn)
{
    open(true);
    ASSERT_NE(picker->map(), nullptr);
    // Every tile in view drawn, so the corner read below lies on one whatever order they arrived in.
    const auto allTilesDrawn = [&] {
        // Visible tiles are identified by wrapped column and row, so a tile shown twice across the
        // date line counts once.
        QSet<QPair<int, int>> inView;
        for (const LocationTileMap::VisibleTile &tile : picker->map()->visibleTiles())
            inView.insert({tile.wrappedColumn, tile.row});
        // An empty view would satisfy 0 >= 0 at once, hence the separate test for emptiness.
        return !inView.isEmpty() && picker->map()->decodedTileCount() >= inView.size();
    };
    ASSERT_TRUE(test_wait::until(allTilesDrawn));
    // Read before the tap, because the map area is destroyed along with the page.
    const QSize area = picker->mapArea()->size();
    tapRow(2);
    ASSERT_TRUE(test_wait::until([&] { return closed(); }));
    const std::optional<LocationEntity> place = picked();
    ASSERT_TRUE(place && place->image);
    const QImage image = QImage::fromData(*place->image, "PNG");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), area);
    // A tile of the stand-in lies under the picture's corner.
    EXPECT_TRUE(MapTiles::tileOf(image.pixelColor(4, 4)));
    const Json json = place->toJson();
    // The JSON carries the picture as base64 text; decoding it must give back exactly the PNG
    // bytes of the entity.
    EXPECT_EQ(QByteArray::fromBase64(json_util::text(json, "image").toLatin1()), *place->image);
}

TEST_F(LocationPickerTest, WithTilesHeldThePickGoesOnWithoutAPictureAndASecondTapDoesNothing)
{
    // Set before the page opens, so that not a single tile is decoded by the time of the tap.
    MapTiles::of(dev()).setHoldAll(true);
    open(true);
    ASSERT_NE(picker->map(), nullptr);
    const LocationEntity first = picker->vm().places().at(0);
    tapRow(0);
    EXPECT_TRUE(picker->isPicking());
    EXPECT_EQ(picker->map()->decodedTileCount(), 0);
    // Arrives while the first pick is still waiting for its picture. If it were accepted, the name
    // compared below would be that of row 1.
    tapRow(1);
    // The page is gone once it closed: nothing of it is read after this.
    ASSERT_TRUE(test_wait::until([&] { return closed(); }));
    const std::optional<LocationEntity> place = picked();
    ASSERT_TRUE(place);
    EXPECT_EQ(place->locationName, first.locationName) << "the second tap was ignored";
    EXPECT_FALSE(place->image);
    EXPECT_EQ(nav->topPage(), base);
}

TEST_F(LocationPickerTest, APickWhenThePageIsNoLongerOnTopDoesNotCloseTheOtherPage)
{
    open(false);
    auto *above = new QWidget;
    nav->pushPage(above, Navigator::Transition::none);
    ASSERT_EQ(nav->topPage(), above);
    // Starts the pick directly, since a click cannot reach a page that is covered by another one.
    startDetached(picker->_selectLocation(picker->vm().places().front()), "test: pick under another page");
    ASSERT_TRUE(test_wait::until([&] { return !picker->isPicking(); }));
    EXPECT_EQ(nav->topPage(), above);
    // The pick ended without completing the picker's route, so the picker stays open underneath
    // until TearDown.
    EXPECT_FALSE(closed());
}

// Pictures for the eye (written only with TELVI_SNAPSHOT_DIR): the map with tiles, pin and places, the
// no-position state and the failed search, in the light and the dark theme.
TEST_F(LocationPickerTest, ScreensInTheLightAndTheDarkTheme)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const AppTheme &theme = dark ? theme_constants::darkTheme() : theme_constants::lightTheme();
        // Lives for one pass of the loop, and each page opened under it is popped before the pass
        // ends.
        ThemeManager themes(theme, theme);
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");

        // Set on every pass, because the last part of the previous pass leaves the answer at 0, 0.
        location->answer = FakeLocationService::at(39.9087, 116.3975);
        open(true);
        ASSERT_NE(picker->map(), nullptr);
        const int expected = int(picker->map()->visibleTiles().size());
        ASSERT_TRUE(test_wait::until([&] { return picker->map()->decodedTileCount() == expected; }));
        test_wait::drain(3);
        saveSnapshot(window.get(), QStringLiteral("location_picker") + suffix);
        const QImage shot = picker->grab().toImage();
        // The sample point lies 6 pixels below the middle of the pin. It is then mapped from the
        // map to the picker, because the picture was grabbed from the picker.
        const QPoint pin = picker->map()->pin()->geometry().center() + QPoint(0, 6);
        const QColor pinColour = shot.pixelColor(picker->map()->mapTo(picker, pin));
        EXPECT_GT(pinColour.red(), 180);
        EXPECT_LT(pinColour.green(), 90);
        nav->maybePop();
        // The next open() has to start from the base page, so wait until the pop has taken effect.
        ASSERT_TRUE(test_wait::until([&] { return nav->topPage() == base; }));

        MessageEndpoints::of(dev()).refusePath(kPath);
        open(false);
        EXPECT_TRUE(visible(picker->retryButton()));
        test_wait::drain(3);
        saveSnapshot(window.get(), QStringLiteral("location_picker_failed") + suffix);
        // Left refused, the path would make the first picker of the dark pass fail its search.
        MessageEndpoints::of(dev()).allowPath(kPath);
        nav->maybePop();
        ASSERT_TRUE(test_wait::until([&] { return nav->topPage() == base; }));

        location->answer = FakeLocationService::at(0, 0);
        open(false);
        EXPECT_TRUE(visible(picker->relocateButton()));
        test_wait::drain(3);
        saveSnapshot(window.get(), QStringLiteral("location_picker_no_position") + suffix);
        nav->maybePop();
        ASSERT_TRUE(test_wait::until([&] { return nav->topPage() == base; }));
    }
}

} // namespace location_picker_test
