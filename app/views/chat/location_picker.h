#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

#include "app/desktop/desktop_location_coordinates.h"
#include "app/views/chat/entity/location_entity.h"
#include "app/views/chat/vm/location_vm.h"

class LocationTileMap;
class PlaceListModel;
class QAbstractButton;
class QLineEdit;
class QProgressBar;
class QPushButton;
class RefreshListView;
class SpinKitCircle;

// The page on which the user marks where a post was written: the position on the map with a pin, the
// named places around it with a keyword search and endless paging, and a retry for every failure. Its
// result (through the navigator) is the picked LocationEntity, none when the user goes back. In snapshot
// mode it also offers the raw position and attaches a PNG of the map to a picked place.
class LocationPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSnapshotTimeout{2000};
    static constexpr int kMapZoom = 12;
    static constexpr int kSearchMaxLength = 15;

    struct Timing {
        LocationVm::Timing vm;
        std::chrono::milliseconds snapshot = kSnapshotTimeout;
    };

    explicit LocationPicker(bool snapshotMode, QWidget *parent = nullptr);
    LocationPicker(bool snapshotMode, Timing timing, QWidget *parent = nullptr);
    ~LocationPicker() override;

    // Opens the page above `context` and answers the picked place.
    static QCoro::Task<std::optional<LocationEntity>> pick(QWidget *context, bool snapshotMode);

    static QString noPositionText();
    static QString placesFailedText();
    // The map's centre for a position: latitude held within what the map can show, longitude wrapped
    // into -180 up to but excluding 180.
    static desktop_location_coordinates::LatLng mapCentre(double latitude, double longitude);

    bool snapshotMode() const { return m_snapshotMode; }
    LocationVm &vm() const { return *m_vm; }
    bool isPicking() const { return m_picking; }

    QWidget *mapArea() const { return m_mapArea; }
    LocationTileMap *map() const { return m_map; }
    SpinKitCircle *locatingSpinner() const { return m_spinner; }
    QPushButton *relocateButton() const { return m_relocate; }
    QAbstractButton *currentPositionRow() const { return m_gpsRow; }
    QLineEdit *searchBox() const { return m_searchBox; }
    QAbstractButton *searchButton() const { return m_searchButton; }
    QProgressBar *progressBar() const { return m_progress; }
    QPushButton *retryButton() const { return m_retry; }
    RefreshListView *placeList() const { return m_list; }
    PlaceListModel *placeModel() const { return m_model; }

    // Picks a place: in snapshot mode a named place gets a picture of the map first; then the page closes
    // with it when it is still the current route. Further picks wait until this one is handled.
    QCoro::Task<void> _selectLocation(LocationEntity place);

private:
    void applyTheme();
    void rebuild();
    void syncPlaces();
    void startSearch();
    QCoro::Task<std::optional<QByteArray>> snapshot();

    bool m_snapshotMode = false;
    Timing m_timing;
    LocationVm *m_vm = nullptr;
    bool m_picking = false;
    quint64 m_shownGeneration = 0;

    QWidget *m_mapArea = nullptr;
    LocationTileMap *m_map = nullptr;
    SpinKitCircle *m_spinner = nullptr;
    QPushButton *m_relocate = nullptr;
    QAbstractButton *m_gpsRow = nullptr;
    QLineEdit *m_searchBox = nullptr;
    QAbstractButton *m_searchButton = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_retry = nullptr;
    RefreshListView *m_list = nullptr;
    PlaceListModel *m_model = nullptr;
};
