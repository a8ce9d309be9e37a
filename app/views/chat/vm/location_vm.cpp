/*
 * Finds the device's position, then fetches nearby places page by page over HTTP. locate() leads
 * into loadLocationList(), scrolling asks it for further pages, and searchLocation() resets the
 * paging and calls it again. They share m_inFlight, m_page, m_hasMore and m_failed, and changed()
 * tells a view to read them anew. A slot on changed() may dispose or delete this object, and so
 * may anything that runs during a suspension, so the coroutines test `self`, m_disposed and the
 * request's identity before they go on.
 */
#include "app/views/chat/vm/location_vm.h"

#include <QDebug>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QScrollBar>

#include <exception>
#include <utility>

#include "app/desktop/location_tile_map.h"
#include "app/utils/app_state.h"
#include "app/utils/detached_task.h"
#include "app/utils/shared_outcome.h"
#include "app/views/chat/entity/location_msg_entity.h"
#include "engine/plugin_registrar.h"
#include "engine/settings.h"

// The handle of one nearby request: its identity while it is the one in flight, and how it is cancelled.
struct LocationVm::NearbyRequest {
    // Null until the request is sent and again once the reply is deleted, so it is tested before
    // use.
    QPointer<QNetworkReply> reply;
};

namespace {

bool isWellFormedKey(const QString &key)
{
    static const QRegularExpression re(QStringLiteral("^[0-9a-f]{32}$"));
    return re.match(key).hasMatch();
}

// Fixed notation, never an exponent: 0.00001 becomes "0.000010", not "1e-05".
QString sixDecimals(double value)
{
    return QString::number(value, 'f', 6);
}

// Null when there is no registrar or no such service; locate() then ends without a position.
std::shared_ptr<LocationService> locationService()
{
    PluginRegistrar *registrar = app_state::pluginRegistrar();
    return registrar ? registrar->service<LocationService>() : nullptr;
}

} // namespace

LocationVm::LocationVm(QObject *parent) : LocationVm(Timing(), parent) {}

LocationVm::LocationVm(Timing timing, QObject *parent)
    : QObject(parent), m_timing(timing), m_client(new QNetworkAccessManager(this))
{
    // Qt cancels a transfer that stalls this long with OperationCanceledError, which
    // loadLocationList() counts as a time-out.
    m_client->setTransferTimeout(int(m_timing.search.count()));
}

LocationVm::~LocationVm()
{
    dispose();
}

std::optional<QUrl> LocationVm::nearbyUrl(double latitude, double longitude, const QString &keywords,
                                          int page)
{
    const QString key = Settings::mapWebKey();
    if (!isWellFormedKey(key))
        return std::nullopt;
    std::optional<QUrl> url = LocationTileMap::hostBase(Settings::mapWebHost());
    if (!url)
        return std::nullopt;
    url->setPath(QString::fromLatin1(kNearbyPath));
    // Each value percent-encoded whole: a "+" or "&" typed into the search stays part of the keywords.
    const auto item = [](const char *name, const QString &value) {
        return QString::fromLatin1(name) + QLatin1Char('=') +
               QString::fromLatin1(QUrl::toPercentEncoding(value));
    };
    // The location is longitude first: latitude 39.9 and longitude 116.4 give
    // "116.400000,39.900000", its comma then encoded as %2C.
    const QStringList items{
        item("key", key),
        item("location", sixDecimals(longitude) + QLatin1Char(',') + sixDecimals(latitude)),
        item("keywords", keywords),
        item("radius", QString::number(kSearchRadiusMetres)),
        item("page", QString::number(page)),
    };
    // The items are encoded already; strict mode takes them as written, without the corrections of
    // the tolerant mode.
    url->setQuery(items.join(QLatin1Char('&')), QUrl::StrictMode);
    return url;
}

std::optional<LocationEntity> LocationVm::_readPlace(const Json &poi)
{
    if (!poi.is_object())
        return std::nullopt;
    const auto name = poi.find("name");
    const auto location = poi.find("location");
    if (name == poi.end() || location == poi.end() || !name->is_string() || !location->is_string())
        return std::nullopt;
    const std::string &nameText = name->get_ref<const std::string &>();
    if (nameText.empty())
        return std::nullopt;
    const std::string &locationText = location->get_ref<const std::string &>();
    // Exactly one comma is required: "116.4,39.9" is split, "116.4" and "1,2,3" are refused.
    const size_t comma = locationText.find(',');
    if (comma == std::string::npos || locationText.find(',', comma + 1) != std::string::npos)
        return std::nullopt;
    const std::optional<double> longitude =
        LocationMsgEntity::_readCoordinate(Json(locationText.substr(0, comma)));
    const std::optional<double> latitude =
        LocationMsgEntity::_readCoordinate(Json(locationText.substr(comma + 1)));
    if (!LocationMsgEntity::validCoordinates(latitude, longitude))
        return std::nullopt;
    LocationEntity place;
    place.locationName = QString::fromStdString(nameText);
    place.longitude = *longitude;
    place.latitude = *latitude;
    // Joined in this order with no separator; a part that is missing or not a string is left out,
    // and the place is kept.
    for (const char *part : {"pname", "cityname", "adname", "address"}) {
        const auto it = poi.find(part);
        if (it != poi.end() && it->is_string())
            place.locationArea += QString::fromStdString(it->get_ref<const std::string &>());
    }
    return place;
}

QCoro::Task<void> LocationVm::locate()
{
    // Once a position is held, further calls do nothing; after a failed attempt m_position is
    // still empty, so locate() can be called again.
    if (m_disposed || m_locating || m_position)
        co_return;
    QPointer<LocationVm> self(this);
    m_locating = true;
    emit changed();
    if (!self || m_disposed)
        co_return;

    std::optional<LocationService::Position> fix;
    const std::shared_ptr<LocationService> service = locationService();
    if (service && service->serviceEnabled()) {
        // The provider's own limit and ours: a provider that never answers is abandoned all the same.
        using Outcome = SharedOutcome<std::optional<LocationService::Position>>;
        const int limitMs = int(m_timing.locate.count());
        // The lambda holds its own reference to the service, which keeps it alive if the call
        // outlasts our wait.
        const Outcome asked = Outcome::run([service, limitMs] { return service->currentPosition(limitMs); });
        auto waiting = asked.waitFor(m_timing.locate);
        const bool settled = co_await std::move(waiting);
        if (settled && !asked.error()) {
            // Two layers: the outer optional belongs to the outcome, the inner one is the
            // provider's answer, which may itself be "no position".
            if (std::optional<std::optional<LocationService::Position>> answer = asked.value())
                fix = *answer;
        }
    }
    if (!self || m_disposed)
        co_return;

    // A fix of exactly 0, 0 is refused by a test of its own; latitude 0 with longitude 12.5 passes
    // that test.
    const bool accepted = fix && LocationMsgEntity::validCoordinates(fix->latitude, fix->longitude) &&
                          !(fix->latitude == 0 && fix->longitude == 0);
    m_locating = false;
    if (accepted)
        m_position = fix;
    emit changed();
    if (!self || m_disposed || !m_position)
        co_return;
    auto loading = loadLocationList(); // docs/coroutines.md
    co_await std::move(loading);
}

QCoro::Task<void> LocationVm::loadLocationList()
{
    // m_failed does not block a direct call, so calling this again after a failure asks for the
    // same page once more.
    if (m_disposed || !m_position || m_inFlight || !m_hasMore)
        co_return;
    QPointer<LocationVm> self(this);
    const auto request = std::make_shared<NearbyRequest>();
    // Set before changed() is emitted, so a slot that calls back into this method is turned away
    // by the guard above.
    m_inFlight = request;
    m_failed = false;
    emit changed();
    if (!self || m_disposed || m_inFlight != request)
        co_return;

    const std::optional<QUrl> url =
        nearbyUrl(m_position->latitude, m_position->longitude, m_keywords, m_page);
    if (!url) {
        // Neither the key nor the host goes into the line: only that the request was not sent.
        qDebug("Nearby search not sent: the map web-service key or host setting is not usable.");
        failRequest(request);
        co_return;
    }
    QNetworkRequest get(*url);
    get.setTransferTimeout(int(m_timing.search.count()));
    QNetworkReply *reply = m_client->get(get);
    request->reply = reply;
    SharedOutcome<void> finished;
    // The lambda completes its own copy of the shared outcome, so a reply that finishes after the
    // wait was given up touches nothing in this coroutine.
    connect(reply, &QNetworkReply::finished, reply, [finished]() mutable { finished.complete(); });

    auto waiting = finished.waitFor(m_timing.search);
    const bool inTime = co_await std::move(waiting);
    if (!self)
        co_return;
    bool timedOut = false;
    // The reply may have finished just as the wait ran out; then it is not aborted and its answer
    // is used.
    if (!inTime && request->reply && !request->reply->isFinished()) {
        timedOut = true;
        request->reply->abort();
    }
    QByteArray body;
    // The starting value covers a reply that is already deleted: no error can be read from it, and
    // the request ends as timed out.
    QNetworkReply::NetworkError error = QNetworkReply::OperationCanceledError;
    if (QNetworkReply *done = request->reply) {
        error = done->error();
        // abort() closes the reply, and a closed device has nothing to read.
        if (done->isOpen())
            body = done->readAll();
        // Released before the identity check below, so the reply of a replaced request is freed
        // too.
        done->deleteLater();
    }
    if (m_disposed || m_inFlight != request)
        co_return;
    // Nothing of ours cancels the request in flight (a search or dispose first forgets it): a cancel here
    // is the client's transfer time-out, the same bound as ours.
    timedOut = timedOut || error == QNetworkReply::OperationCanceledError;
    if (timedOut) {
        qDebug("Nearby search timed out.");
        failRequest(request);
        co_return;
    }
    if (error != QNetworkReply::NoError) {
        // The error's own text names the address, key and all: only its code is printed.
        qDebug("Nearby search failed: network error %d.", int(error));
        failRequest(request);
        co_return;
    }
    const std::optional<Json> answer = json_util::parse(body);
    // The order matters: `contains` comes before each lookup and `is_string` before get_ref, which
    // throws on another type. The status must be the string "1"; a number 1 is refused.
    const bool good = answer && answer->is_object() && answer->contains("status") &&
                      (*answer)["status"].is_string() &&
                      (*answer)["status"].get_ref<const std::string &>() == "1" && answer->contains("pois") &&
                      (*answer)["pois"].is_array();
    if (!good) {
        qDebug("Nearby search refused by the service.");
        failRequest(request);
        co_return;
    }
    int read = 0;
    for (const Json &poi : (*answer)["pois"]) {
        if (std::optional<LocationEntity> place = _readPlace(poi)) {
            m_places.push_back(std::move(*place));
            ++read;
        }
    }
    // Only readable entries count: 20 entries of which 3 are unreadable add 17 places and paging
    // goes on, while a page with none ends it.
    m_hasMore = read > 0;
    // The page advances only here, after a success, so a failed page is not skipped.
    ++m_page;
    m_inFlight.reset();
    emit changed();
}

void LocationVm::failRequest(const std::shared_ptr<NearbyRequest> &request)
{
    // A request that has been replaced must not mark the newer search as failed.
    if (m_disposed || m_inFlight != request)
        return;
    m_failed = true;
    m_inFlight.reset();
    emit changed();
}

QCoro::Task<void> LocationVm::searchLocation()
{
    if (m_disposed || !m_position)
        co_return;
    // Forgotten first, aborted second: abort() emits finished() at once, and the coroutine waiting
    // on it must already find that its request is no longer current.
    if (const std::shared_ptr<NearbyRequest> replaced = std::exchange(m_inFlight, nullptr);
        replaced && replaced->reply)
        replaced->reply->abort();
    // With no search box attached, or one already destroyed, the search runs without keywords.
    m_keywords = m_searchBox ? m_searchBox->text().trimmed() : QString();
    m_page = 1;
    m_hasMore = true;
    m_places.clear();
    ++m_placesGeneration;
    // m_inFlight is empty and m_hasMore true again, so the guard there lets this call through; it
    // also clears m_failed and emits changed() for the emptied list.
    auto loading = loadLocationList(); // docs/coroutines.md
    co_await std::move(loading);
}

void LocationVm::attachScrollBar(QScrollBar *bar)
{
    // The old connection goes first, so a second bar does not page twice and a null bar simply
    // detaches.
    QObject::disconnect(m_scrollConnection);
    if (!bar || m_disposed)
        return;
    // With a maximum of 500 and a value of 430, 70 pixels remain, under the limit of 80, and the
    // next page is requested.
    m_scrollConnection = connect(bar, &QScrollBar::valueChanged, this,
                                 [this, bar](int value) { onListScrolled(bar->maximum() - value); });
}

void LocationVm::attachSearchBox(QLineEdit *box)
{
    if (!m_disposed)
        m_searchBox = box;
}

void LocationVm::onListScrolled(int remainingBelow)
{
    // After a failure scrolling stops asking, or each movement near the end would repeat the
    // failing request; a direct load or a new search clears the flag.
    if (m_disposed || m_failed || remainingBelow >= kPagingDistance)
        return;
    startDetached(loadLocationList(), "location picker: next page");
}

void LocationVm::dispose()
{
    // The destructor calls this too, so a second call must do nothing.
    if (m_disposed)
        return;
    // Set before the abort below, so a coroutine woken by it already finds the object disposed.
    m_disposed = true;
    if (const std::shared_ptr<NearbyRequest> running = std::exchange(m_inFlight, nullptr);
        running && running->reply)
        running->reply->abort();
    QObject::disconnect(m_scrollConnection);
    m_searchBox = nullptr;
    // Open connections go with the client at once; a reply still finishing is aborted above.
    if (m_client) {
        m_client->clearConnectionCache();
        // Deferred because dispose() may be running inside a signal of the client's own reply.
        m_client->deleteLater();
        m_client = nullptr;
    }
}
