#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/desktop/desktop_location_coordinates.h"

class ImageCache;
class QAbstractButton;

// The map of the location page: raster tiles in Web Mercator (256-pixel squares, 2^z per side at zoom z)
// around a shared place, painted by the widget itself, with a red pin on the place. A mouse drag pans,
// the wheel, a pinch or the card's buttons zoom; the world repeats to the left and right and stops at its
// top and bottom edges. Tiles come from the tile-host setting through a cache store of their own that
// outlives the page; only the tiles in view are fetched, and decoded ones are drawn at once while panning.
class LocationTileMap : public QWidget {
    Q_OBJECT
public:
    using LatLng = desktop_location_coordinates::LatLng;

    static constexpr int kTileSize = 256;
    static constexpr int kMinZoom = 3;
    static constexpr int kMaxZoom = 19;
    static constexpr int kStartZoom = 16;
    // Wheel travel (in pixels, a 120 notch counting as kWheelNotchPixels) that makes one zoom step.
    static constexpr double kWheelThreshold = 48;
    static constexpr double kWheelNotchPixels = 50;
    static constexpr int kPinSize = 36;
    static constexpr int kControlsInset = 12;
    static constexpr int kTileStoreLimit = 1000;
    static constexpr char kTileStoreKey[] = "marvo-desktop-location-tiles";
    static constexpr char kUserAgent[] = "MarvoDesktop/2.0 (interactive location viewer)";

    // What differs between the maps that host this view.
    struct Options {
        int startZoom = kStartZoom; // also where recentre() goes back to
        QString recentreText; // empty: "back to the shared location"
        // The recentre button on a card of its own in the lower right corner, instead of under the zoom
        // buttons.
        bool recentreLowerRight = false;
    };

    explicit LocationTileMap(const LatLng &point, QWidget *parent = nullptr);
    LocationTileMap(const LatLng &point, const Options &options, QWidget *parent = nullptr);

    // The tile cache of the whole app (made on first use, with the User-Agent on every request).
    static ImageCache &tileStore();
    // "<tile host>/<z>/<x>/<y>.png"; none when the tile-host setting is not an allowed endpoint (https, or
    // http on loopback only, a bare scheme, host and port).
    static std::optional<QUrl> tileUrl(int z, int x, int y);
    // A host setting as the base of a link: a bare scheme, host and port that Settings allows (a value
    // without a scheme is taken as https); none for anything else.
    static std::optional<QUrl> hostBase(const QString &setting);
    // The copyright page of the map data ("<copyright host>/copyright"), none when that host is not allowed.
    static std::optional<QUrl> copyrightUrl();
    // A point in the world square: x and y from 0 to 1, x growing east, y south.
    static QPointF project(const LatLng &point);
    // The world's side in pixels at zoom z: 256·2^z.
    static double worldSize(int z);

    struct VisibleTile {
        int column = 0; // unwrapped: may lie outside 0..2^z - 1 where the world repeats
        int wrappedColumn = 0;
        int row = 0;
        bool centre = false;
        QRect rect;  // in view pixels
        QString key; // "tile-<z>-<column>-<row>"
    };
    // The tiles that intersect the view, row by row, west to east.
    QList<VisibleTile> visibleTiles() const;
    // Where the place lies in the view (the nearest copy of the world), none when outside the view.
    std::optional<QPointF> markerPosition() const;

    int zoom() const { return m_zoom; }
    int startZoom() const { return m_startZoom; }
    QPointF centre() const { return m_centre; }
    QPointF marker() const { return m_marker; }
    double wheelAccumulator() const { return m_wheelAccumulator; }

    // Moves to `targetZoom` (limited to the zoom range) keeping the world point under `focus` (relative to
    // the view's middle) where it is, and pans by `drag` view pixels.
    void updateViewport(int targetZoom, QPointF focus = {}, QPointF drag = {});
    // One wheel report: `delta` in pixels, positive towards the user (zoom out); `position` in the view.
    void handleWheel(double delta, QPointF position);
    // A scale gesture (pinch, trackpad zoom, or a mouse drag as scale 1): its start, then each update
    // with the scale since the start, the focal point in the view and its movement since the last update.
    void beginScale();
    void updateScale(double scale, QPointF focalPoint, QPointF focalDelta);
    // Back to the place at the start zoom (kStartZoom unless the options say otherwise).
    void recentre();

    QAbstractButton *zoomInButton() const { return m_zoomIn; }
    QAbstractButton *zoomOutButton() const { return m_zoomOut; }
    QAbstractButton *recentreButton() const { return m_recentre; }
    QAbstractButton *attributionButton() const { return m_attribution; }
    QWidget *pin() const { return m_pin; }
    QWidget *controls() const { return m_controls; }

    // Decoded tiles held for painting; whether the centre tile could not be loaded (it then says so).
    int decodedTileCount() const { return int(m_tiles.size()); }
    bool centreTileFailed() const;
    static QString centreTileFailureText();

signals:
    // The zoom or the centre changed.
    void viewportChanged();
    // A tile arrived or failed.
    void tilesChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool event(QEvent *event) override;

private:
    // A tile of the world, its column wrapped into 0..2^z - 1.
    static quint64 tileId(int z, int wrappedColumn, int row);
    // The tiles in view; their keys only when asked (painting does not need them).
    QList<VisibleTile> tilesInView(bool withKeys) const;
    void refreshTiles();
    void placeOverlays();
    void updateButtons();
    QCoro::Task<void> fetchTile(quint64 id, QUrl url);

    int m_startZoom = kStartZoom;
    int m_zoom = kStartZoom;
    int m_gestureStartZoom = kStartZoom;
    double m_wheelAccumulator = 0;
    QPointF m_marker;
    QPointF m_centre;

    QHash<quint64, QImage> m_tiles; // decoded, ready to draw
    QSet<quint64> m_pending;
    QSet<quint64> m_failed;

    bool m_dragging = false;
    QPointF m_lastDragPoint;
    double m_nativeScale = 1;
    QPointF m_lastNativePoint;

    QWidget *m_controls = nullptr;
    QWidget *m_recentreCard = nullptr; // only when the recentre button sits in the lower right corner
    QAbstractButton *m_zoomIn = nullptr;
    QAbstractButton *m_zoomOut = nullptr;
    QAbstractButton *m_recentre = nullptr;
    QAbstractButton *m_attribution = nullptr;
    QWidget *m_pin = nullptr;
};
