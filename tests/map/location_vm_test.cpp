/*
 * Drives a LocationVm against a fake position provider and a local dev service, then checks the
 * state it shows and the requests the service recorded. locate takes a position from the provider
 * and goes on to ask for the first page of places; scrolling or loadLocationList asks for the next
 * page, and searchLocation starts again with the text of the attached box. The work runs in
 * detached tasks, so a test waits for the busy flags to clear before it reads a result. Holds,
 * refusals and seeded places belong to the service and must be in place before the request they
 * are meant for.
 */
#include <QLineEdit>
#include <QSignalSpy>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "app/desktop/desktop_diagnostics.h"
#include "app/utils/detached_task.h"
#include "app/views/chat/vm/location_vm.h"
#include "devservice/control_endpoints.h"
#include "devservice/message_endpoints.h"
#include "tests/map/location_places_fixture.h"
#include "tests/support/refused_port.h"
#include "tests/support/wait_until.h"

namespace location_vm_test {

namespace {

using location_places::FakeLocationService;
using Mode = FakeLocationService::Mode;

// Holds, refusals, queued replies and log queries are all keyed by this path, so they touch the
// places request alone.
const QString kPath = QString::fromLatin1(MapPlaces::kPath);

// A provider bound short enough for a test; the search bound long enough that a loaded machine never
// turns a good reply into a time-out.
LocationVm::Timing shortTiming()
{
    // The first value is also handed to the provider as its own limit, so the check for 60 in the
    // position test depends on it.
    return LocationVm::Timing{std::chrono::milliseconds(60), std::chrono::milliseconds(5000)};
}

// For the tests that run into the search bound.
LocationVm::Timing shortSearchTiming()
{
    // A held request fails after 200 ms here. Tests that need a good reply use the longer bound
    // above, because a slow machine could exceed this one.
    return LocationVm::Timing{std::chrono::milliseconds(60), std::chrono::milliseconds(200)};
}

// The location text is "longitude,latitude". The four address parts are fixed, and the expected
// areas in the place-reading test are these texts joined in the order pname, cityname, adname,
// address, so changing one here changes those.
Json poi(const std::string &name, const std::string &location)
{
    return Json{{"name", name},         {"location", location}, {"pname", "北京市"},
                {"cityname", "北京市"}, {"adname", "东城区"},   {"address", "长安街1号"}};
}

// `count` well-formed places named "<prefix> <n>".
Json pois(int count, const std::string &prefix = "地点")
{
    // Numbering starts at 1, so pois(3) gives "地点 1" to "地点 3". All share one coordinate, which
    // means the tests that count them also rely on places at the same spot not being merged.
    Json out = Json::array();
    for (int i = 0; i < count; ++i)
        out.push_back(poi(prefix + " " + std::to_string(i + 1), "116.401,39.901"));
    return out;
}

// Every line of Qt's output while it lives.
class OutputCapture {
public:
    // Qt takes a plain function pointer as its handler, so the lambda can capture nothing and
    // finds the list through the static pointer. That allows one capture at a time: a second would
    // take over the pointer and clear it when it ends. Captured lines are not passed on to the
    // earlier handler.
    OutputCapture()
    {
        s_lines = &lines;
        m_previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
                if (s_lines)
                    s_lines->append(message);
            });
    }
    ~OutputCapture()
    {
        // The old handler goes back first. In the other order, a message arriving between the two
        // steps would be dropped by the null test.
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    QString all() const { return lines.join(QLatin1Char('\n')); }

    QStringList lines;

private:
    static inline QStringList *s_lines = nullptr;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

class LocationVmTest : public location_places::PlacesFixture {
protected:
    // Locates and waits until the fix and its first page (if any) are over.
    void locateAndSettle(LocationVm &vm)
    {
        // Both flags are needed because an accepted position leads on to a request: waiting for
        // isLocating alone could end before the first page is in. A failed ASSERT leaves just this
        // helper, and the calling test carries on.
        startDetached(vm.locate(), "test: locate");
        ASSERT_TRUE(test_wait::until([&] { return !vm.isLocating() && !vm.isRequestInFlight(); }));
    }
    void settle(LocationVm &vm)
    {
        // Returns at once when nothing is in flight, so it is useful only after a call that raises
        // the flag before returning, as onListScrolled does.
        ASSERT_TRUE(test_wait::until([&] { return !vm.isRequestInFlight(); }));
    }
};

TEST_F(LocationVmTest, APositionIsAcceptedOnlyWhenValidAndNotExactlyZeroZero)
{
    // A zero in one coordinate is a real place on the equator or the prime meridian, so only the
    // pair 0/0 is refused. The last three rows offer good coordinates, which shows that the
    // provider's state alone can leave the model without a position.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *name;
        Mode mode;
        bool enabled;
        double latitude;
        double longitude;
        bool accepted;
    } cases[] = {
        {"Beijing", Mode::answer, true, 39.9, 116.4, true},
        {"exactly 0/0", Mode::answer, true, 0, 0, false},
        {"latitude 0, longitude 10", Mode::answer, true, 0, 10, true},
        {"latitude 10, longitude 0", Mode::answer, true, 10, 0, true},
        {"latitude beyond 90", Mode::answer, true, 90.5, 10, false},
        {"longitude beyond 180", Mode::answer, true, 10, 180.5, false},
        {"not a number", Mode::answer, true, nan, 10, false},
        {"provider fails", Mode::fail, true, 39.9, 116.4, false},
        {"provider never answers", Mode::never, true, 39.9, 116.4, false},
        {"positioning switched off", Mode::answer, false, 39.9, 116.4, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The log outlives each model. Without this, the third row would count two requests, its
        // own and the one made for Beijing.
        dev().clearRequests();
        location->mode = c.mode;
        location->enabled = c.enabled;
        location->answer = FakeLocationService::at(c.latitude, c.longitude);
        LocationVm vm(shortTiming());
        locateAndSettle(vm);
        EXPECT_EQ(vm.position().has_value(), c.accepted);
        EXPECT_EQ(nearbyRequests(), c.accepted ? 1 : 0) << "places are asked for only around a position";
        if (c.accepted) {
            EXPECT_EQ(vm.position()->latitude, c.latitude);
            EXPECT_EQ(vm.position()->longitude, c.longitude);
            // The default set has 45 places, served twenty to a page, so one page gives 20.
            EXPECT_EQ(vm.places().size(), 20u);
        }
    }
    EXPECT_EQ(location->lastTimeoutMs, 60) << "the provider is given the same bound";
}

TEST_F(LocationVmTest, ANeverAnsweringProviderIsAbandonedAndAnotherLocateTriesAgain)
{
    location->mode = Mode::never;
    LocationVm vm(shortTiming());
    // The count of two also shows that no request began, since without a position there is nothing
    // to search around.
    QSignalSpy changes(&vm, &LocationVm::changed);
    locateAndSettle(vm);
    EXPECT_FALSE(vm.position());
    EXPECT_EQ(changes.count(), 2) << "locating on, then off";

    location->mode = Mode::answer;
    locateAndSettle(vm);
    ASSERT_TRUE(vm.position());
    // asked counts calls to the provider: one that ran out of time and one that answered.
    EXPECT_EQ(location->asked, 2);
    EXPECT_EQ(nearbyRequests(), 1);

    // With a position known, locate does nothing.
    startDetached(vm.locate(), "test: locate again");
    // No wait is needed: a QCoro task runs at once up to its first suspension, so a locate that
    // had begun would already show here.
    EXPECT_FALSE(vm.isLocating());
    EXPECT_EQ(location->asked, 2);
}

TEST_F(LocationVmTest, TheFirstRequestCarriesTheFixedQueryAndNoPageSize)
{
    LocationVm vm(shortTiming());
    locateAndSettle(vm);
    const DevService::Request request = lastNearby();
    EXPECT_EQ(request.method, QByteArray("GET"));
    // A set compares names without regard to order, and an extra parameter such as a page size
    // would make it differ.
    std::set<QString> names;
    for (const auto &[name, value] : request.query.queryItems(QUrl::FullyDecoded))
        names.insert(name);
    EXPECT_EQ(names, (std::set<QString>{"key", "location", "keywords", "radius", "page"}));
    // Values are compared decoded, so it does not matter whether the comma in the location was
    // sent percent-encoded.
    const auto value = [&](const char *name) {
        return request.query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
    };
    EXPECT_EQ(value("key"), key);
    // Longitude comes first, with six decimals: latitude 39.9 and longitude 116.4 become
    // "116.400000,39.900000".
    EXPECT_EQ(value("location"), QStringLiteral("116.400000,39.900000"));
    EXPECT_EQ(value("radius"), QStringLiteral("10000"));
    EXPECT_EQ(value("page"), QStringLiteral("1"));
    // queryItemValue gives an empty string for a missing item too, so the presence of keywords has
    // to be checked on its own.
    EXPECT_TRUE(request.query.hasQueryItem(QStringLiteral("keywords")));
    EXPECT_EQ(value("keywords"), QString());
    // page() is the page to ask for next, so it reads 2 once page 1 has arrived.
    EXPECT_EQ(vm.page(), 2);
    EXPECT_TRUE(vm.hasMore());
    EXPECT_FALSE(vm.hasFailed());
}

TEST_F(LocationVmTest, AnEmptyPageEndsPagingYetMovesThePageOnAndScrollingThenSendsNothing)
{
    // Exactly one full page. Its size does not tell the model that the list is over; only the
    // empty second page does.
    MapPlaces::of(dev()).seed(pois(20));
    LocationVm vm(shortTiming());
    locateAndSettle(vm);
    ASSERT_EQ(vm.places().size(), 20u);

    // The distance must be strictly less than kPagingDistance to load more, so the limit itself
    // sends nothing.
    vm.onListScrolled(LocationVm::kPagingDistance); // not close enough
    EXPECT_FALSE(vm.isRequestInFlight());
    vm.onListScrolled(LocationVm::kPagingDistance - 1);
    EXPECT_TRUE(vm.isRequestInFlight());
    settle(vm);
    EXPECT_EQ(nearbyRequests(), 2);
    EXPECT_EQ(lastNearby().query.queryItemValue(QStringLiteral("page")), QStringLiteral("2"));
    // An empty page counts as a success: the page number goes from 2 to 3 and the loaded places
    // stay, but hasMore turns false.
    EXPECT_FALSE(vm.hasMore());
    EXPECT_EQ(vm.page(), 3);
    EXPECT_EQ(vm.places().size(), 20u);

    // Scrolling and a direct load are both tried, since each is a separate way to start a request.
    vm.onListScrolled(0);
    startDetached(vm.loadLocationList(), "test: load");
    EXPECT_FALSE(vm.isRequestInFlight());
    EXPECT_EQ(nearbyRequests(), 2);
}

TEST_F(LocationVmTest, ASearchWhileAPageIsHeldDropsThatPageAndShowsOnlyTheSearch)
{
    LocationVm vm(shortTiming());
    QLineEdit box;
    vm.attachSearchBox(&box);
    dev().holdPath(kPath);
    startDetached(vm.locate(), "test: locate");
    // Waiting for the hold makes sure the first request has reached the service. Only then is the
    // path opened, so that the search gets through while the first reply stays held.
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));
    ASSERT_TRUE(vm.isRequestInFlight());
    dev().unholdPath(kPath);

    // The spaces around the text are there to be trimmed, as the keywords check below shows.
    box.setText(QStringLiteral("  星河广场 "));
    startDetached(vm.searchLocation(), "test: search");
    EXPECT_TRUE(vm.places().empty()) << "the list is emptied at once";
    settle(vm);
    // One held page and one search: setting the text of the box sends nothing by itself.
    ASSERT_EQ(nearbyRequests(), 2);
    EXPECT_EQ(lastNearby().query.queryItemValue(QStringLiteral("keywords"), QUrl::FullyDecoded),
              QStringLiteral("星河广场"));
    EXPECT_EQ(vm.keywords(), QStringLiteral("星河广场"));
    const size_t found = vm.places().size();
    // Without at least one place the loop below would pass without checking anything.
    ASSERT_GT(found, 0u);

    // The dropped page's reply goes out now; it must not join the search's places.
    dev().releaseHeld(kPath);
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 0; }));
    // Lets a late reply that has already arrived be delivered, so a model that still listened to
    // it would show it now.
    QCoreApplication::processEvents();
    EXPECT_EQ(vm.places().size(), found);
    for (const LocationEntity &place : vm.places())
        EXPECT_TRUE(place.locationName.contains(QStringLiteral("星河广场")))
            << place.locationName.toStdString();
    // Only the search's own page was counted. Had the dropped reply been taken as well, this would
    // read 3.
    EXPECT_EQ(vm.page(), 2);
    EXPECT_FALSE(vm.hasFailed());
}

TEST_F(LocationVmTest, ARefusedPageFailsAndTheRetryAsksTheSamePage)
{
    LocationVm vm(shortTiming());
    locateAndSettle(vm);
    ASSERT_EQ(vm.page(), 2);

    // A refused path still answers, but with status "0", so this failure comes from the content of
    // the reply and not from the connection.
    MessageEndpoints::of(dev()).refusePath(kPath);
    vm.onListScrolled(0);
    settle(vm);
    EXPECT_TRUE(vm.hasFailed());
    // The page moves on only after a success, which is what lets the retry ask for page 2 again
    // without leaving a gap.
    EXPECT_EQ(vm.page(), 2);
    EXPECT_TRUE(vm.hasMore());
    EXPECT_EQ(vm.places().size(), 20u) << "what was loaded stays";
    EXPECT_EQ(nearbyRequests(), 2);

    vm.onListScrolled(0);
    EXPECT_FALSE(vm.isRequestInFlight()) << "no paging while failed";
    EXPECT_EQ(nearbyRequests(), 2);

    MessageEndpoints::of(dev()).allowPath(kPath);
    // A direct load is allowed in the failed state where scrolling is not, so a failing list does
    // not repeat its request at each scroll.
    startDetached(vm.loadLocationList(), "test: retry");
    EXPECT_FALSE(vm.hasFailed()) << "a retry clears the failure as it starts";
    settle(vm);
    EXPECT_EQ(nearbyRequests(), 3);
    EXPECT_EQ(lastNearby().query.queryItemValue(QStringLiteral("page")), QStringLiteral("2"));
    EXPECT_FALSE(vm.hasFailed());
    // 20 kept from page 1 and 20 new ones from page 2, with nothing loaded twice.
    EXPECT_EQ(vm.places().size(), 40u);
    EXPECT_EQ(vm.page(), 3);
}

TEST_F(LocationVmTest, RepliesOtherThanAGoodListFail)
{
    // A good reply needs an HTTP success, an object body, the text "1" as status and an array as
    // pois. The rows break one of these at a time where they can: the HTTP 500 row has a perfectly
    // good body, and the number 1 is refused where the text "1" would pass.
    struct Case {
        const char *name;
        DevService::Reply reply;
    } cases[] = {
        {"status 0", DevService::jsonReply(Json{{"status", "0"}, {"info", "INVALID_USER_KEY"}})},
        {"status as a number", DevService::jsonReply(Json{{"status", 1}, {"pois", Json::array()}})},
        {"pois missing", DevService::jsonReply(Json{{"status", "1"}})},
        {"pois an object", DevService::jsonReply(Json{{"status", "1"}, {"pois", Json::object()}})},
        {"not JSON", DevService::textReply("<html>busy</html>", "text/html")},
        {"a JSON array", DevService::jsonReply(Json::array({Json{{"status", "1"}}}))},
        {"HTTP 500", DevService::jsonReply(Json{{"status", "1"}, {"pois", Json::array()}}, 500)},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The reply is queued before locate, whose first page request then receives it. Each row
        // has its own model, so no failure carries over.
        dev().queueReply(kPath, c.reply);
        LocationVm vm(shortTiming());
        locateAndSettle(vm);
        EXPECT_TRUE(vm.hasFailed());
        EXPECT_EQ(vm.page(), 1);
        // A failure says nothing about the end of the list, so more pages stay possible and page 1
        // can be asked for again.
        EXPECT_TRUE(vm.hasMore());
        EXPECT_TRUE(vm.places().empty());
    }
}

TEST_F(LocationVmTest, ARequestHeldPastTheBoundIsAbortedAndFails)
{
    OutputCapture output;
    // The hold is not released in this test, so only the 200 ms bound can end the request.
    dev().holdPath(kPath);
    LocationVm vm(shortSearchTiming());
    startDetached(vm.locate(), "test: locate");
    ASSERT_TRUE(test_wait::until([&] { return vm.hasFailed(); }));
    EXPECT_FALSE(vm.isRequestInFlight());
    EXPECT_EQ(vm.page(), 1);
    EXPECT_TRUE(output.all().contains(QStringLiteral("Nearby search timed out.")));
}

TEST_F(LocationVmTest, PlacesAreReadOnlyFromANameAndAValidLongitudeLatitudePair)
{
    struct Case {
        const char *name;
        Json poi;
        std::optional<LocationEntity> expected;
    };
    // Builds an expected place and leaves image unset, as the reader is expected to do.
    const auto place = [](const char *name, double longitude, double latitude, const char *area) {
        LocationEntity e;
        e.locationName = QString::fromUtf8(name);
        e.longitude = longitude;
        e.latitude = latitude;
        e.locationArea = QString::fromUtf8(area);
        return e;
    };
    Json emptyAddress = poi("天坛", "116.4,39.9");
    emptyAddress["address"] = Json::array();
    // Only one of the four area parts is usable here: pname and address are absent and cityname is
    // a number, so the area is just "东城区". The spaces around the comma in the location must not
    // spoil the numbers.
    Json sparse =
        Json{{"name", "鼓楼"}, {"location", "116.39 , 39.94"}, {"cityname", 12}, {"adname", "东城区"}};
    Json threeParts = poi("三段", "116.4,39.9,12");
    const Case cases[] = {
        {"longitude first", poi("故宫", "116.4,39.9"),
         place("故宫", 116.4, 39.9, "北京市北京市东城区长安街1号")},
        {"address an empty array", emptyAddress, place("天坛", 116.4, 39.9, "北京市北京市东城区")},
        {"non-text and missing parts skipped", sparse, place("鼓楼", 116.39, 39.94, "东城区")},
        {"empty name", poi("", "116.4,39.9"), std::nullopt},
        {"name not a text", Json{{"name", 5}, {"location", "116.4,39.9"}}, std::nullopt},
        {"name missing", Json{{"location", "116.4,39.9"}}, std::nullopt},
        {"three-part location", threeParts, std::nullopt},
        {"one-part location", poi("一段", "116.4"), std::nullopt},
        {"location an array", Json{{"name", "数组"}, {"location", Json::array({116.4, 39.9})}}, std::nullopt},
        {"latitude out of range", poi("北极外", "116.4,91"), std::nullopt},
        {"longitude out of range", poi("日界线外", "181,39.9"), std::nullopt},
        {"not numbers", poi("文字", "east,north"), std::nullopt},
        {"not an object", Json("故宫"), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Called directly on one entry, without a model or a request.
        const std::optional<LocationEntity> read = LocationVm::_readPlace(c.poi);
        // This has to stop the test on a mismatch, because the lines below dereference both
        // values.
        ASSERT_EQ(read.has_value(), c.expected.has_value());
        if (!read)
            continue;
        EXPECT_EQ(read->locationName, c.expected->locationName);
        EXPECT_DOUBLE_EQ(read->longitude, c.expected->longitude);
        EXPECT_DOUBLE_EQ(read->latitude, c.expected->latitude);
        EXPECT_EQ(read->locationArea, c.expected->locationArea);
        EXPECT_FALSE(read->image);
    }
}

TEST_F(LocationVmTest, MalformedPlacesAreSkippedAndAPageOfOnlyThoseEndsPaging)
{
    // Six entries, three of them readable. Unreadable ones are left out without failing the page,
    // and one readable place is enough for paging to go on.
    Json seeded = pois(3);
    seeded.push_back(poi("", "116.4,39.9"));
    seeded.push_back(poi("坏坐标", "116.4,95"));
    seeded.push_back(Json("not a place"));
    MapPlaces::of(dev()).seed(seeded);
    LocationVm vm(shortTiming());
    locateAndSettle(vm);
    EXPECT_EQ(vm.places().size(), 3u);
    EXPECT_TRUE(vm.hasMore());

    MapPlaces::of(dev()).seed(Json::array({poi("", "1,1"), poi("x", "1,1,1")}));
    vm.onListScrolled(0);
    settle(vm);
    EXPECT_EQ(vm.places().size(), 3u);
    EXPECT_FALSE(vm.hasMore()) << "a page that gave no place ends paging";
    EXPECT_FALSE(vm.hasFailed());
}

TEST_F(LocationVmTest, DisposeWhileARequestIsHeldChangesNothingAfterwards)
{
    dev().holdPath(kPath);
    LocationVm vm(shortTiming());
    QLineEdit box;
    vm.attachSearchBox(&box);
    startDetached(vm.locate(), "test: locate");
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));
    // The spy starts once the request is held, so the signals of locate are not counted. It does
    // cover dispose itself, which must stay silent too.
    QSignalSpy changes(&vm, &LocationVm::changed);
    vm.dispose();
    dev().releaseHeld(kPath);
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 0; }));

    // Each of these calls must return without sending or signalling; the single request counted
    // below is the one made before dispose.
    startDetached(vm.searchLocation(), "test: search after dispose");
    startDetached(vm.loadLocationList(), "test: load after dispose");
    vm.onListScrolled(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(vm.places().empty());
    EXPECT_FALSE(vm.hasFailed());
    EXPECT_EQ(vm.page(), 1);
    EXPECT_EQ(nearbyRequests(), 1);
}

TEST_F(LocationVmTest, TheKeyStaysOutOfOutputDiagnosticsAndTheRequestLog)
{
    // Comes before the capture because Qt keeps one message handler at a time, and a later
    // installation would displace the capture.
    DesktopDiagnostics::instance().installErrorHandlers();
    OutputCapture output;
    {
        // A good page, a refusal, a time-out and a connection refused.
        LocationVm vm(shortTiming());
        locateAndSettle(vm);
        MessageEndpoints::of(dev()).refusePath(kPath);
        vm.onListScrolled(0);
        settle(vm);
        MessageEndpoints::of(dev()).allowPath(kPath);
    }
    {
        dev().holdPath(kPath);
        LocationVm vm(shortSearchTiming());
        locateAndSettle(vm);
        EXPECT_TRUE(vm.hasFailed());
        dev().unholdPath(kPath);
    }
    {
        RefusedPort refused;
        ASSERT_NE(refused.port(), 0);
        // Set before the model exists, so it holds whenever the host is read, and undone at the
        // end of the block.
        ScopedEnv host("TELVI_MAP_WEB_HOST",
                       QByteArray("http://127.0.0.1:") + QByteArray::number(refused.port()));
        LocationVm vm(shortTiming());
        locateAndSettle(vm);
        EXPECT_TRUE(vm.hasFailed());
    }
    // The three failures should each leave a line. Without this check, an empty capture would pass
    // the search for the key.
    EXPECT_GE(output.lines.size(), 3);
    EXPECT_FALSE(output.all().contains(key)) << output.all().toStdString();

    const Json log = ControlEndpoints::of(dev()).requests(kPath);
    // The good page, the refused page and the held one reached the service. The refused connection
    // did not, so three is the number to expect.
    ASSERT_GE(log.size(), 3u);
    const QString logged = json_util::dump(log);
    EXPECT_FALSE(logged.contains(key));
    // The key is replaced, not removed, and the other parameters stay readable in the log.
    EXPECT_EQ(json_util::text(log[0]["params"], "key"), QString::fromLatin1(DevService::kRedacted));
    EXPECT_EQ(json_util::text(log[0]["params"], "location"), QStringLiteral("116.400000,39.900000"));

    std::optional<QString> report;
    // The lambda is kept in a named variable because a coroutine reaches its captures through the
    // lambda object, which must still exist when the coroutine resumes.
    auto fetch = [&]() -> QCoro::Task<void> {
        auto asked = DesktopDiagnostics::instance().report(); // docs/coroutines.md
        report = co_await std::move(asked);
    };
    startDetached(fetch(), "test: diagnostics report");
    ASSERT_TRUE(test_wait::until([&] { return report.has_value(); }));
    EXPECT_FALSE(report->contains(key));
}

TEST_F(LocationVmTest, AMalformedKeyOrADisallowedHostSendsNothingAndFails)
{
    // The last key row has 30 letters plus "&x", which is 32 characters, so its length is right
    // and only its characters can get it refused.
    struct Case {
        const char *name;
        const char *variable;
        QByteArray value;
    } cases[] = {
        {"key upper-case", "TELVI_MAP_WEB_KEY", QByteArray(32, 'A')},
        {"key too short", "TELVI_MAP_WEB_KEY", QByteArray(31, 'a')},
        {"key empty", "TELVI_MAP_WEB_KEY", QByteArray()},
        {"key with a query", "TELVI_MAP_WEB_KEY", QByteArray(30, 'a') + "&x"},
        {"plain http off loopback", "TELVI_MAP_WEB_HOST", "http://places.example.org"},
        {"host with a path", "TELVI_MAP_WEB_HOST", dev().baseUrl().toUtf8() + "/v3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The setting is undone after each row, so just one variable is wrong at a time.
        ScopedEnv setting(c.variable, c.value);
        LocationVm vm(shortTiming());
        locateAndSettle(vm);
        // With a position present, the failure must come from building the address and not from
        // locating.
        ASSERT_TRUE(vm.position());
        EXPECT_TRUE(vm.hasFailed());
        EXPECT_EQ(nearbyRequests(), 0);
        EXPECT_FALSE(LocationVm::nearbyUrl(39.9, 116.4, QString(), 1));
    }
    // With the settings restored the same call gives an address, which shows that they were the
    // cause of the refusals above.
    EXPECT_TRUE(LocationVm::nearbyUrl(39.9, 116.4, QStringLiteral("a+b&c"), 1));
}

TEST_F(LocationVmTest, KeywordsWithQueryCharactersArriveWhole)
{
    LocationVm vm(shortTiming());
    QLineEdit box;
    vm.attachSearchBox(&box);
    locateAndSettle(vm);
    // Left unescaped, the ampersand would end the keywords at "A+B" and add a second page item
    // with the value 9.
    box.setText(QStringLiteral("A+B&page=9"));
    startDetached(vm.searchLocation(), "test: search");
    settle(vm);
    const DevService::Request request = lastNearby();
    EXPECT_EQ(request.query.queryItemValue(QStringLiteral("keywords"), QUrl::FullyDecoded),
              QStringLiteral("A+B&page=9"));
    // All values of page are read, so an extra one could not hide behind the first. The search
    // also went back to page 1, although page 2 was next.
    EXPECT_EQ(request.query.allQueryItemValues(QStringLiteral("page")), QStringList{QStringLiteral("1")});
}

} // namespace location_vm_test

namespace location_vm_test {

namespace {

// Builds a request to hand straight to MapPlaces::handle, without the network. The query text is
// parsed by QUrlQuery, so it is given percent-encoded, as in the keywords row below.
DevService::Request nearbyRequest(const QString &query)
{
    DevService::Request request;
    request.method = "GET";
    request.path = kPath;
    request.query = QUrlQuery(query);
    request.peer = QHostAddress::LocalHost;
    return request;
}

} // namespace

TEST_F(LocationVmTest, TheStandInServesPagesOfTwentyForItsKeyAndSeededPlacesAsGiven)
{
    MapPlaces &places = MapPlaces::of(dev());
    // Leaves out the page and the keywords, which the rows add for themselves.
    const QString good = QStringLiteral("key=%1&location=116.4,39.9&radius=10000").arg(key);
    struct Case {
        const char *name;
        QString query;
        const char *status;
        // count is the number of matches over all pages and shown is what one page holds: 45
        // places make pages of 20, 20 and 5, and page 4 is empty but still a success.
        int count; // -1: no count
        int shown;
    } cases[] = {
        {"no key", QStringLiteral("location=116.4,39.9&page=1"), "0", -1, 0},
        {"another key", QStringLiteral("key=%1&page=1").arg(QString(32, QLatin1Char('0'))), "0", -1, 0},
        {"page 1", good + QStringLiteral("&keywords=&page=1"), "1", 45, 20},
        {"page 3", good + QStringLiteral("&keywords=&page=3"), "1", 45, 5},
        {"page 4", good + QStringLiteral("&keywords=&page=4"), "1", 45, 0},
        {"keywords", good + QStringLiteral("&keywords=%E6%98%9F%E6%B2%B3&page=1"), "1", 5, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<DevService::Reply> reply = places.handle(nearbyRequest(c.query));
        ASSERT_TRUE(reply);
        const std::optional<Json> body = json_util::parse(reply->body);
        ASSERT_TRUE(body);
        EXPECT_EQ(json_util::text(*body, "status"), QString::fromLatin1(c.status));
        if (c.count < 0) {
            EXPECT_EQ(json_util::text(*body, "info"), QStringLiteral("INVALID_USER_KEY"));
            continue;
        }
        EXPECT_EQ(json_util::text(*body, "count"), QString::number(c.count));
        EXPECT_EQ(int((*body)["pois"].size()), c.shown);
    }

    // Seeded over the control side: kept exactly as given, malformed entries too.
    DevService::Request seed;
    // The places are replaced through the control endpoint here, where other tests call seed
    // directly.
    seed.method = "POST";
    seed.path = QStringLiteral("devservice/places");
    seed.json = Json{{"pois", Json::array({Json{{"name", ""}}, Json("odd"), poi("故宫", "116.4,39.9")})}};
    seed.peer = QHostAddress::LocalHost;
    ASSERT_TRUE(ControlEndpoints::of(dev()).handle(seed));
    const std::optional<DevService::Reply> reply =
        places.handle(nearbyRequest(good + QStringLiteral("&page=1")));
    ASSERT_TRUE(reply);
    EXPECT_EQ(json_util::parse(reply->body).value()["pois"],
              Json::array({Json{{"name", ""}}, Json("odd"), poi("故宫", "116.4,39.9")}));

    // Done last because the path stays refused until allowPath is called; even the right key now
    // gets status "0".
    MessageEndpoints::of(dev()).refusePath(kPath);
    const std::optional<DevService::Reply> refused =
        places.handle(nearbyRequest(good + QStringLiteral("&page=1")));
    ASSERT_TRUE(refused);
    EXPECT_EQ(json_util::text(json_util::parse(refused->body).value(), "status"), QStringLiteral("0"));
}

} // namespace location_vm_test
