#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "app/utils/json_util.h"
#include "app/views/chat/entity/location_entity.h"
#include "engine/services/location_service.h"

class QLineEdit;
class QNetworkAccessManager;
class QScrollBar;

// The state behind the location picker: the device's position (fixed once), the keywords of the search and
// the named places around the position, a page at a time from the map web service's nearby-place search.
// At most one nearby request runs; its handle is its identity, so the answer of a request a new search
// replaced is dropped and the list never mixes two searches. After dispose() nothing changes any more.
class LocationVm : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kLocateTimeout{10000};
    static constexpr std::chrono::milliseconds kSearchTimeout{8000};
    // Less than this many pixels left below the visible part of the list asks for the next page.
    static constexpr int kPagingDistance = 80;
    static constexpr int kSearchRadiusMetres = 10000;
    static constexpr char kNearbyPath[] = "/v3/place/around";

    struct Timing {
        std::chrono::milliseconds locate = kLocateTimeout;
        std::chrono::milliseconds search = kSearchTimeout;
    };

    explicit LocationVm(QObject *parent = nullptr);
    explicit LocationVm(Timing timing, QObject *parent = nullptr);
    ~LocationVm() override;

    // Fixes the position once, then loads the first page of places.
    QCoro::Task<void> locate();
    // The next page of places around the position.
    QCoro::Task<void> loadLocationList();
    // A new search with the search box's text: the running request is dropped, the places emptied.
    QCoro::Task<void> searchLocation();
    void dispose();

    // The list's scroll bar (pages on scroll) and the search box (the keywords of a search).
    void attachScrollBar(QScrollBar *bar);
    void attachSearchBox(QLineEdit *box);
    // `remainingBelow`: pixels of the list below its visible part.
    void onListScrolled(int remainingBelow);

    const std::optional<LocationService::Position> &position() const { return m_position; }
    bool isLocating() const { return m_locating; }
    bool hasFailed() const { return m_failed; }
    bool isRequestInFlight() const { return m_inFlight != nullptr; }
    const QString &keywords() const { return m_keywords; }
    int page() const { return m_page; }
    bool hasMore() const { return m_hasMore; }
    bool isDisposed() const { return m_disposed; }
    const std::vector<LocationEntity> &places() const { return m_places; }
    // Grows whenever the places are emptied, so that a view can tell a new list from a longer one.
    quint64 placesGeneration() const { return m_placesGeneration; }

    // One entry of "pois" as a place; none for an entry without a name or readable, valid coordinates.
    static std::optional<LocationEntity> _readPlace(const Json &poi);
    // The nearby request for a page; none when the key is not 32 lower-case hexadecimal digits or the
    // host setting is not an allowed endpoint.
    static std::optional<QUrl> nearbyUrl(double latitude, double longitude, const QString &keywords,
                                         int page);

signals:
    void changed();

private:
    struct NearbyRequest;

    void failRequest(const std::shared_ptr<NearbyRequest> &request);

    Timing m_timing;
    std::optional<LocationService::Position> m_position;
    bool m_locating = false;
    bool m_failed = false;
    std::shared_ptr<NearbyRequest> m_inFlight;
    QString m_keywords;
    int m_page = 1;
    bool m_hasMore = true;
    std::vector<LocationEntity> m_places;
    quint64 m_placesGeneration = 0;
    bool m_disposed = false;

    QNetworkAccessManager *m_client = nullptr;
    QPointer<QLineEdit> m_searchBox;
    QMetaObject::Connection m_scrollConnection;
};
