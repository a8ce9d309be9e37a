/*
 * Shows a pannable, zoomable tile map with a pin on one place. The view is a centre in a unit
 * square, where the whole world spans 0 to 1 on both axes, plus an integer zoom. Buttons, wheel,
 * drags and pinches end in updateViewport() or recentre(), which change the view and call
 * refreshTiles() to take tiles from memory or start fetches. Each fetch reports back under a tile
 * id that is held, pending or failed, and painting draws only the held images. Overlay positions
 * are recomputed on every refresh, so the pin follows the map.
 */
#include "app/desktop/location_tile_map.h"

#include <QAbstractButton>
#include <QGestureEvent>
#include <QIcon>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPinchGesture>
#include <QPointer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <exception>

#include "app/components/image_cache.h"
#include "app/desktop/desktop_location_map.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/tinted_icon.h"
#include "engine/settings.h"
#include "l10n/s.h"

namespace {

// Decoded tiles kept by one map beyond those in view, so that panning back and forth redraws at once.
constexpr int kHeldTilesBeyondView = 64;

// std::fmod keeps the sign of its first argument, so -0.25 with modulus 1 gives -0.25, which is
// lifted to 0.75. Longitudes and horizontal centres rely on this to wrap around the world.
double positiveModulo(double value, double modulus)
{
    const double r = std::fmod(value, modulus);
    return r < 0 ? r + modulus : r;
}

// A plain cast would round towards zero and put -0.5 into column 0; rounding down gives -1, the
// column left of the world's edge.
int floorDiv(double value)
{
    return int(std::floor(value));
}

// A host setting read as the base of a link: a bare scheme, host and port that Settings allows; a value
// without a scheme is taken as https. Anything else (a path, a query, user information) is a mistake in
// the setting, and nothing is fetched from it.
std::optional<QUrl> locationMapHostBase(const QString &setting)
{
    QString host = setting.trimmed();
    if (host.isEmpty())
        return std::nullopt;
    // The scheme has to be added before parsing, since QUrl would otherwise read the name in
    // "name:8080" as a scheme.
    if (!host.contains(QStringLiteral("://")))
        host.prepend(QStringLiteral("https://"));
    QUrl url(host, QUrl::StrictMode);
    // A single trailing slash is tolerated, so "name/" passes while "name/map" yields nothing.
    const bool bare = url.userInfo().isEmpty() && !url.hasQuery() && !url.hasFragment() &&
                      (url.path().isEmpty() || url.path() == QLatin1String("/"));
    if (!bare || !Settings::isAllowedEndpoint(url))
        return std::nullopt;
    // The tolerated slash is removed, and callers then set their own complete path on the bare
    // base.
    url.setPath(QString());
    return url;
}

enum class LocationMapGlyph { plus, minus, myLocation };

QIcon locationMapIcon(LocationMapGlyph glyph, const QColor &colour)
{
    QIcon icon;
    // The glyph is drawn once for normal and once for double-density screens. With the ratio set
    // on the pixmap, the same 20 by 20 coordinates fill 20 or 40 real pixels.
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(20, 20) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(colour, 2, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        switch (glyph) {
        case LocationMapGlyph::plus:
            p.drawLine(QPointF(4, 10), QPointF(16, 10));
            p.drawLine(QPointF(10, 4), QPointF(10, 16));
            break;
        case LocationMapGlyph::minus:
            p.drawLine(QPointF(4, 10), QPointF(16, 10));
            break;
        case LocationMapGlyph::myLocation:
            p.drawEllipse(QPointF(10, 10), 5.5, 5.5);
            p.drawLine(QPointF(10, 1.5), QPointF(10, 4.5));
            p.drawLine(QPointF(10, 15.5), QPointF(10, 18.5));
            p.drawLine(QPointF(1.5, 10), QPointF(4.5, 10));
            p.drawLine(QPointF(15.5, 10), QPointF(18.5, 10));
            p.setBrush(colour);
            p.setPen(Qt::NoPen);
            p.drawEllipse(QPointF(10, 10), 2.5, 2.5);
            break;
        }
        p.end();
        tinted_icon::addWithFadedDisabled(icon, pixmap, 0.35);
    }
    return icon;
}

// The raised card behind the zoom buttons: a rounded card (radius 8) over a soft two-step shadow.
class LocationMapControlsCard : public QWidget {
public:
    using QWidget::QWidget;
    static constexpr int kShadow = 3;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The card is inset by 3 pixels left and right, 2 above and 4 below. It therefore sits
        // slightly high and leaves more room for the shadow underneath.
        const QRectF card = QRectF(rect()).adjusted(kShadow, kShadow - 1, -kShadow, -kShadow - 1);
        // The wider shape is painted first and the narrower one over it. Their translucent blacks
        // add up, so the shadow is darker close to the card.
        for (int i = 2; i >= 1; --i) {
            p.setBrush(QColor(0, 0, 0, 22));
            p.drawRoundedRect(card.adjusted(-i, -i + 1, i, i + 1), 8 + i, 8 + i);
        }
        p.setBrush(ThemeManager::currentCardColor());
        p.drawRoundedRect(card, 8, 8);
    }
};

// The pin on the place: a red drop whose tip is the middle of the bottom edge.
class LocationMapPin : public QWidget {
public:
    explicit LocationMapPin(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(LocationTileMap::kPinSize, LocationTileMap::kPinSize);
        // Presses and wheel turns on the pin pass through to the map, so a drag can start there.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(S::current()->location_shared());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const qreal s = LocationTileMap::kPinSize;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF head(s / 2, s * 0.36);
        const qreal r = s * 0.29;
        QPainterPath drop;
        // The outline starts and ends at the tip, half a pixel above the bottom edge to leave room
        // for the pen. placeOverlays() relies on the tip being in the middle of that edge.
        drop.moveTo(s / 2, s - 0.5);
        drop.cubicTo(QPointF(s / 2 - r * 0.35, s * 0.78), QPointF(head.x() - r, head.y() + r * 0.9),
                     QPointF(head.x() - r, head.y()));
        // The arc starts at the left of the head (180 degrees) and the negative sweep runs
        // clockwise over the top to the right, where the second curve leads back down to the tip.
        drop.arcTo(QRectF(head.x() - r, head.y() - r, 2 * r, 2 * r), 180, -180);
        drop.cubicTo(QPointF(head.x() + r, head.y() + r * 0.9), QPointF(s / 2 + r * 0.35, s * 0.78),
                     QPointF(s / 2, s - 0.5));
        p.setPen(QPen(QColor(0x8E, 0x1B, 0x18), 1));
        p.setBrush(QColor(0xE5, 0x39, 0x35));
        p.drawPath(drop);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(head, r * 0.42, r * 0.42);
    }
};

// The card's buttons and the attribution paint themselves: a styled button costs several times more per
// frame, and every pan step repaints what lies over the map.
class LocationMapButton : public QAbstractButton {
public:
    LocationMapButton(QWidget *parent, const QString &name, const QString &objectName, LocationMapGlyph glyph)
        : QAbstractButton(parent)
    {
        setObjectName(objectName);
        setToolTip(name);
        setAccessibleName(name);
        setIcon(locationMapIcon(glyph, ThemeManager::currentTextColor()));
        setFixedSize(36, 36);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        // Hover repaints the button when the pointer enters or leaves, which paintEvent() needs
        // because the halo depends on underMouse().
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // A disabled button gets no halo, only its faded icon. Keyboard focus shows the same halo
        // as hovering, and pressing makes it stronger.
        if (isEnabled() && (underMouse() || isDown() || hasFocus())) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(128, 128, 128, isDown() ? 70 : 40));
            p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        }
        // The 20 pixel icon is centred in the 36 pixel button, which leaves 8 pixels on each side.
        const QRect box(QPoint(8, 8), QSize(20, 20));
        icon().paint(&p, box, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    }
};

class LocationMapAttribution : public QAbstractButton {
public:
    explicit LocationMapAttribution(QWidget *parent) : QAbstractButton(parent)
    {
        QFont f = font();
        f.setPixelSize(11);
        setFont(f);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
    }

    // adjustSize() takes the label's size from here, so the text must be set before it is called.
    // The extra 12 pixels give 6 on each side of the text.
    QSize sizeHint() const override
    {
        return QSize(fontMetrics().horizontalAdvance(text()) + 12, fontMetrics().height() + 4);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(255, 255, 255, 200));
        QFont f = font();
        f.setUnderline(underMouse() || hasFocus());
        p.setFont(f);
        p.setPen(QColor(0x37, 0x47, 0x4F));
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }
};

} // namespace

LocationTileMap::LocationTileMap(const LatLng &point, QWidget *parent)
    : LocationTileMap(point, Options(), parent)
{
}

// m_zoom and m_gestureStartZoom are copied from m_startZoom, and m_centre from m_marker. Members
// are initialised in declaration order, so the sources must be declared before the copies.
LocationTileMap::LocationTileMap(const LatLng &point, const Options &options, QWidget *parent)
    : QWidget(parent), m_startZoom(std::clamp(options.startZoom, kMinZoom, kMaxZoom)), m_zoom(m_startZoom),
      m_gestureStartZoom(m_startZoom), m_marker(project(point)), m_centre(m_marker)
{
    setObjectName(QStringLiteral("LocationTileMap"));
    // Qt does not clear the widget before painting, so paintEvent() has to cover every pixel of
    // the dirty area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    setCursor(Qt::OpenHandCursor);
    // Pinch gestures reach event() only after this call.
    grabGesture(Qt::PinchGesture);

    m_pin = new LocationMapPin(this);
    m_pin->setObjectName(QStringLiteral("locationMapPin"));

    m_controls = new LocationMapControlsCard(this);
    m_controls->setObjectName(QStringLiteral("locationMapControls"));
    auto *column = new QVBoxLayout(m_controls);
    // The padding is measured from the widget's edge, shadow included, and keeps the buttons 2 to
    // 3 pixels inside the painted card.
    const int pad = LocationMapControlsCard::kShadow + 2;
    column->setContentsMargins(pad, pad, pad, pad + 1);
    column->setSpacing(0);
    m_zoomIn = new LocationMapButton(m_controls, S::current()->location_zoom_in(),
                                     QStringLiteral("locationMapZoomIn"), LocationMapGlyph::plus);
    m_zoomOut = new LocationMapButton(m_controls, S::current()->location_zoom_out(),
                                      QStringLiteral("locationMapZoomOut"), LocationMapGlyph::minus);
    column->addWidget(m_zoomIn);
    column->addWidget(m_zoomOut);
    // The recentre button joins the zoom buttons unless the option asks for a card of its own;
    // m_recentreCard then decides whether placeOverlays() has a second card to move.
    QWidget *recentreHost = m_controls;
    QVBoxLayout *recentreColumn = column;
    if (options.recentreLowerRight) {
        m_recentreCard = new LocationMapControlsCard(this);
        m_recentreCard->setObjectName(QStringLiteral("locationMapRecentreCard"));
        recentreHost = m_recentreCard;
        recentreColumn = new QVBoxLayout(m_recentreCard);
        recentreColumn->setContentsMargins(pad, pad, pad, pad + 1);
        recentreColumn->setSpacing(0);
    }
    m_recentre = new LocationMapButton(recentreHost, options.recentreText.isEmpty() ? S::current()->location_back_to_shared() : options.recentreText,
                                       QStringLiteral("locationMapRecentre"), LocationMapGlyph::myLocation);
    recentreColumn->addWidget(m_recentre);
    // The cards are sized only once their buttons are in the layouts, because placeOverlays()
    // works from their final widths and heights.
    m_controls->adjustSize();
    if (m_recentreCard)
        m_recentreCard->adjustSize();
    connect(m_zoomIn, &QAbstractButton::clicked, this, [this] { updateViewport(m_zoom + 1); });
    connect(m_zoomOut, &QAbstractButton::clicked, this, [this] { updateViewport(m_zoom - 1); });
    connect(m_recentre, &QAbstractButton::clicked, this, [this] { recentre(); });

    m_attribution = new LocationMapAttribution(this);
    m_attribution->setObjectName(QStringLiteral("locationMapAttribution"));
    m_attribution->setText(QStringLiteral("© OpenStreetMap contributors"));
    m_attribution->setAccessibleName(m_attribution->text());
    m_attribution->adjustSize();
    connect(m_attribution, &QAbstractButton::clicked, this, [this] {
        if (const std::optional<QUrl> url = copyrightUrl())
            startDetached(desktop_location_map::_openExternal(this, *url), "location map: copyright page");
    });

    // No tiles are requested here: the first resize or show event does that, when the size to fill
    // is known.
    updateButtons();
}

ImageCache &LocationTileMap::tileStore()
{
    return ImageCache::store(QString::fromLatin1(kTileStoreKey), kTileStoreLimit,
                             {{QByteArrayLiteral("User-Agent"), QByteArray(kUserAgent)}});
}

std::optional<QUrl> LocationTileMap::hostBase(const QString &setting)
{
    return locationMapHostBase(setting);
}

// Builds the usual zoom/column/row path, for example /2/1/3.png for zoom 2, column 1, row 3. The
// column must already be wrapped into the world. An unusable host setting gives an empty result,
// which refreshTiles() records as a failure.
std::optional<QUrl> LocationTileMap::tileUrl(int z, int x, int y)
{
    std::optional<QUrl> url = locationMapHostBase(Settings::mapTileHost());
    if (url)
        url->setPath(QStringLiteral("/%1/%2/%3.png").arg(z).arg(x).arg(y));
    return url;
}

std::optional<QUrl> LocationTileMap::copyrightUrl()
{
    std::optional<QUrl> url = locationMapHostBase(Settings::mapCopyrightHost());
    if (url)
        url->setPath(QStringLiteral("/copyright"));
    return url;
}

QPointF LocationTileMap::project(const LatLng &point)
{
    const double x = positiveModulo((point.longitude + 180.0) / 360.0, 1.0);
    const double phi = point.latitude * M_PI / 180.0;
    const double y = (1.0 - std::log(std::tan(phi) + 1.0 / std::cos(phi)) / M_PI) / 2.0;
    return QPointF(x, y);
}

// The side of the square world in pixels. Each zoom level doubles it: zoom 3 has 8 tiles to a
// side.
double LocationTileMap::worldSize(int z)
{
    return kTileSize * std::ldexp(1.0, z);
}

// Packs the zoom from bit 48, the column from bit 24 and the row from bit 0. Ids stay distinct
// while column and row are non-negative and below 2^24, which holds up to zoom 24. This is why
// callers pass the wrapped column.
quint64 LocationTileMap::tileId(int z, int wrappedColumn, int row)
{
    return (quint64(quint32(z)) << 48) | (quint64(quint32(wrappedColumn)) << 24) | quint64(quint32(row));
}

QList<LocationTileMap::VisibleTile> LocationTileMap::visibleTiles() const
{
    return tilesInView(true);
}

// Lists the tiles touching the widget, row by row. Columns run on past the world's edges and are
// wrapped only for fetching, so a view wider than the world lists the same image several times.
// Rows are cut off at the edges instead. A widget without area gives an empty list.
QList<LocationTileMap::VisibleTile> LocationTileMap::tilesInView(bool withKeys) const
{
    QList<VisibleTile> out;
    const int w = width(), h = height();
    if (w <= 0 || h <= 0)
        return out;
    const double world = worldSize(m_zoom);
    const int n = 1 << m_zoom;
    const QPointF c = m_centre * world;
    // The world pixel under the widget's top left corner; subtracting it turns world pixels into
    // widget pixels.
    const QPointF t = c - QPointF(w / 2.0, h / 2.0);
    const int firstColumn = floorDiv(t.x() / kTileSize);
    // Rounding up and stepping back one leaves out a tile that merely touches the right edge. An
    // edge at 2.0 tiles ends with column 1, one at 2.1 with column 2.
    const int lastColumn = int(std::ceil((w + t.x()) / kTileSize)) - 1;
    const int firstRow = std::max(0, floorDiv(t.y() / kTileSize));
    const int lastRow = std::min(n - 1, int(std::ceil((h + t.y()) / kTileSize)) - 1);
    const int centreColumn = floorDiv(c.x() / kTileSize);
    // The centre may lie exactly on the bottom edge of the world, where rounding down gives n; the
    // clamp brings it back to the last row.
    const int centreRow = std::clamp(floorDiv(c.y() / kTileSize), 0, n - 1);
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
            VisibleTile tile;
            tile.column = column;
            // The remainder in C++ can be negative. With 4 columns, -1 gives -1, then 3, the last
            // column of the world.
            tile.wrappedColumn = ((column % n) + n) % n;
            tile.row = row;
            tile.centre = column == centreColumn && row == centreRow;
            // Whole pixels, so that neighbouring tiles meet without a seam.
            tile.rect = QRect(int(std::floor(column * double(kTileSize) - t.x())),
                              int(std::floor(row * double(kTileSize) - t.y())), kTileSize, kTileSize);
            // The key keeps the unwrapped column, so repeated copies of one tile stay
            // distinguishable. Painting and refreshing skip building these strings.
            if (withKeys)
                tile.key = QStringLiteral("tile-%1-%2-%3").arg(m_zoom).arg(column).arg(row);
            out.append(tile);
        }
    }
    return out;
}

std::optional<QPointF> LocationTileMap::markerPosition() const
{
    const int w = width(), h = height();
    if (w <= 0 || h <= 0)
        return std::nullopt;
    const double world = worldSize(m_zoom);
    // The nearest copy of the world horizontally.
    const double dx = (positiveModulo(m_marker.x() - m_centre.x() + 0.5, 1.0) - 0.5) * world;
    const double dy = (m_marker.y() - m_centre.y()) * world;
    const QPointF at(dx + w / 2.0, dy + h / 2.0);
    if (at.x() < 0 || at.y() < 0 || at.x() > w || at.y() > h)
        return std::nullopt;
    return at;
}

// Zooms about a fixed point and pans in one step. The focus is an offset in pixels from the
// widget's middle, and the drag is how far the content is to move. A request beyond the zoom
// limits is clamped, so without a drag it changes nothing and emits nothing.
void LocationTileMap::updateViewport(int targetZoom, QPointF focus, QPointF drag)
{
    const int z = std::clamp(targetZoom, kMinZoom, kMaxZoom);
    if (z == m_zoom && drag.isNull())
        return;
    const double n = worldSize(m_zoom);
    const double next = worldSize(z);
    // The place under the focus is centre + focus / n before and centre + focus / next after;
    // equating the two gives this shift. With the focus 100 pixels right of the middle and the
    // world growing from 1024 to 2048 pixels, the centre moves right by about 0.049. Dragging
    // right moves the centre left, hence the minus.
    const QPointF moved = m_centre - drag / n + focus * (1.0 / n - 1.0 / next);
    m_zoom = z;
    // The world repeats sideways but ends at the top and bottom, so x wraps while y stops at the
    // edge.
    m_centre = QPointF(positiveModulo(moved.x(), 1.0), std::clamp(moved.y(), 0.0, 1.0));
    updateButtons();
    refreshTiles();
    // Emitted last, so receivers see the new zoom, centre and pin position.
    emit viewportChanged();
}

// Small deltas from touchpads add up until they reach the threshold, and movement the other way
// cancels them. One step changes the zoom by a single level however large the delta, and the
// remainder is dropped.
void LocationTileMap::handleWheel(double delta, QPointF position)
{
    if (delta == 0)
        return;
    m_wheelAccumulator += delta;
    if (std::abs(m_wheelAccumulator) < kWheelThreshold)
        return;
    // A negative sum means scrolling away from the user, which zooms in.
    const int step = m_wheelAccumulator < 0 ? 1 : -1;
    m_wheelAccumulator = 0;
    updateViewport(m_zoom + step, position - QPointF(width() / 2.0, height() / 2.0));
}

// Scales are reported relative to the start of a gesture, so the zoom at that moment is kept as
// their reference.
void LocationTileMap::beginScale()
{
    m_gestureStartZoom = m_zoom;
}

void LocationTileMap::updateScale(double scale, QPointF focalPoint, QPointF focalDelta)
{
    // Written as a negation so that NaN is rejected too; the logarithm below needs a positive,
    // finite scale.
    if (!(scale > 0) || !std::isfinite(scale))
        return;
    // std::lround takes halves away from zero.
    const int target = m_gestureStartZoom + int(std::lround(std::log2(scale)));
    updateViewport(target, focalPoint - QPointF(width() / 2.0, height() / 2.0), focalDelta);
}

// Sets centre and zoom outright instead of going through updateViewport(). The tiles are refreshed
// in any case, but the signal is sent only if the view really changed.
void LocationTileMap::recentre()
{
    const bool same = m_centre == m_marker && m_zoom == m_startZoom;
    m_centre = m_marker;
    m_zoom = m_startZoom;
    updateButtons();
    refreshTiles();
    if (!same)
        emit viewportChanged();
}

// Gives false when the widget has no area, as no tile is then in view. A centre tile that is still
// loading does not count as failed.
bool LocationTileMap::centreTileFailed() const
{
    for (const VisibleTile &tile : tilesInView(false)) {
        if (tile.centre)
            return m_failed.contains(tileId(m_zoom, tile.wrappedColumn, tile.row));
    }
    return false;
}

QString LocationTileMap::centreTileFailureText()
{
    return S::current()->location_map_unavailable();
}

void LocationTileMap::updateButtons()
{
    m_zoomIn->setEnabled(m_zoom < kMaxZoom);
    m_zoomOut->setEnabled(m_zoom > kMinZoom);
}

// Brings the tiles and overlays in line with the current view. Repeated calls are cheap, because
// an id that is held, pending or failed is not requested again.
void LocationTileMap::refreshTiles()
{
    const QList<VisibleTile> tiles = tilesInView(false);
    QSet<quint64> inView;
    for (const VisibleTile &tile : tiles) {
        const quint64 id = tileId(m_zoom, tile.wrappedColumn, tile.row);
        inView.insert(id);
        // This also covers a view wider than the world, where the second copy of a tile finds its
        // id already recorded by the first.
        if (m_tiles.contains(id) || m_pending.contains(id) || m_failed.contains(id))
            continue;
        const std::optional<QUrl> url = tileUrl(m_zoom, tile.wrappedColumn, tile.row);
        if (!url) {
            // Recording the failure lets the centre tile show its message although nothing was
            // fetched.
            m_failed.insert(id);
            continue;
        }
        // Decoded before (on this page or an earlier one): drawn now, no fetch.
        const QImage known = tileStore().memoryImage(url->toString());
        if (!known.isNull()) {
            // Premultiplied ARGB is a format QPainter draws quickly, so the conversion is paid
            // once here and not on every repaint.
            m_tiles.insert(id, known.convertToFormat(QImage::Format_ARGB32_Premultiplied));
            continue;
        }
        // Must come before the fetch starts: the coroutine runs at once up to its first suspension
        // and may even finish, and an id inserted after that would stay pending.
        m_pending.insert(id);
        startDetached(fetchTile(id, *url), "location map: tile");
    }
    // With 12 distinct tiles in view, nothing is dropped until more than 76 are held. Then every
    // tile out of view goes, including those of other zoom levels, and not just the surplus.
    if (m_tiles.size() > inView.size() + kHeldTilesBeyondView) {
        for (auto it = m_tiles.begin(); it != m_tiles.end();) {
            if (inView.contains(it.key()))
                ++it;
            else
                it = m_tiles.erase(it);
        }
    }
    placeOverlays();
    update();
}

QCoro::Task<void> LocationTileMap::fetchTile(quint64 id, QUrl url)
{
    // The map may be destroyed while the load is awaited, so this pointer is tested before any
    // member is touched again.
    QPointer<LocationTileMap> self(this);
    QImage image;
    try {
        const QString address = url.toString();
        auto loading = tileStore().load(address); // docs/coroutines.md
        image = co_await std::move(loading);
    } catch (const std::exception &) {
        // Refused, missing or undecodable: the background stays and the centre tile says so.
    }
    if (!self)
        co_return;
    // The id leaves the pending set on success and on failure, then enters exactly one of the
    // other two.
    m_pending.remove(id);
    if (image.isNull())
        m_failed.insert(id);
    else
        m_tiles.insert(id, image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    update();
    emit tilesChanged();
}

// Needs the final sizes of the cards and the label. The cards' widgets are larger than what they
// paint, so the shadow width is added back to put the visible right edge at the inset.
void LocationTileMap::placeOverlays()
{
    m_controls->move(width() - kControlsInset - m_controls->width() + LocationMapControlsCard::kShadow,
                     kControlsInset - LocationMapControlsCard::kShadow);
    m_attribution->move(width() - m_attribution->width(), height() - m_attribution->height());
    // Reads the attribution's new position, so it has to follow the move above.
    if (m_recentreCard)
        m_recentreCard->move(width() - kControlsInset - m_recentreCard->width() +
                                 LocationMapControlsCard::kShadow,
                             m_attribution->y() - kControlsInset / 2 - m_recentreCard->height() +
                                 LocationMapControlsCard::kShadow);
    if (const std::optional<QPointF> at = markerPosition()) {
        // Centred sideways and raised by the pin's full height, which puts its tip on the place.
        m_pin->move(int(std::lround(at->x() - kPinSize / 2.0)), int(std::lround(at->y() - kPinSize)));
        m_pin->show();
    } else {
        m_pin->hide();
    }
}

void LocationTileMap::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    const QRect dirty = event->rect();
    // The background shows only where no tile is drawn (beyond the world's edges, tiles still loading).
    QRegion background(dirty);
    for (const VisibleTile &tile : tilesInView(false)) {
        if (!tile.rect.intersects(dirty))
            continue;
        const quint64 id = tileId(m_zoom, tile.wrappedColumn, tile.row);
        const auto image = m_tiles.constFind(id);
        if (image != m_tiles.constEnd()) {
            p.drawImage(tile.rect.topLeft(), *image);
            // Each drawn tile is cut out of the region, and what remains is filled at the end.
            // Every dirty pixel is thus painted, as WA_OpaquePaintEvent demands, and few are
            // painted twice.
            background -= tile.rect;
        } else if (tile.centre && m_failed.contains(id)) {
            p.fillRect(tile.rect.intersected(dirty), theme.scaffoldBackground);
            background -= tile.rect;
            QFont font = p.font();
            font.setPixelSize(12);
            p.setFont(font);
            p.setPen(theme.dark ? QColor(0xB0, 0xB0, 0xB0) : QColor(0x75, 0x75, 0x75));
            p.drawText(tile.rect.adjusted(12, 0, -12, 0), Qt::AlignCenter | Qt::TextWordWrap,
                       centreTileFailureText());
        }
    }
    for (const QRect &r : background)
        p.fillRect(r, theme.scaffoldBackground);
}

void LocationTileMap::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The size decides which tiles are in view and where the overlays go, so both are worked out
    // again.
    refreshTiles();
}

void LocationTileMap::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refreshTiles();
}

void LocationTileMap::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    m_lastDragPoint = event->position();
    // Makes the current zoom the reference, so the scale of 1 sent by each drag step keeps it.
    beginScale();
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void LocationTileMap::mouseMoveEvent(QMouseEvent *event)
{
    // The button state is tested as well as the flag, so a release that never reached this widget
    // does not leave the map following the pointer.
    if (!m_dragging || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPointF point = event->position();
    // The movement since the last event, not since the press, because updateViewport() applies it
    // to a centre that has already moved.
    const QPointF delta = point - m_lastDragPoint;
    m_lastDragPoint = point;
    // A drag is a scale gesture of scale 1: it only pans.
    updateScale(1.0, point, delta);
    event->accept();
}

void LocationTileMap::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        setCursor(Qt::OpenHandCursor);
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void LocationTileMap::wheelEvent(QWheelEvent *event)
{
    // Positive towards the user, as the map counts it: Qt's vertical deltas grow away from the user.
    double delta = 0;
    // Exact pixel deltas are preferred where the device reports them. Otherwise 120 angle units,
    // one notch of an ordinary wheel, count as kWheelNotchPixels.
    if (event->pixelDelta().y() != 0)
        delta = -double(event->pixelDelta().y());
    else if (event->angleDelta().y() != 0)
        delta = -double(event->angleDelta().y()) / 120.0 * kWheelNotchPixels;
    // A purely horizontal scroll is left to the parent widgets.
    if (delta == 0) {
        event->ignore();
        return;
    }
    // The map takes this wheel: no scroll area around it scrolls as well.
    event->accept();
    handleWheel(delta, event->position());
}

// Handles two sources of pinches, native touchpad gestures and Qt's own recogniser, and feeds both
// into beginScale() and updateScale(). Other native gestures go on to the base class.
bool LocationTileMap::event(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        const QPointF point = gesture->position();
        switch (gesture->gestureType()) {
        case Qt::BeginNativeGesture:
            // Starts the running product afresh, so the scale of an earlier gesture does not carry
            // over.
            m_nativeScale = 1;
            m_lastNativePoint = point;
            beginScale();
            return true;
        case Qt::ZoomNativeGesture:
            // Each report carries the change since the last one.
            m_nativeScale *= 1.0 + gesture->value();
            updateScale(m_nativeScale, point, point - m_lastNativePoint);
            m_lastNativePoint = point;
            return true;
        case Qt::EndNativeGesture:
            return true;
        default:
            break;
        }
    }
    if (event->type() == QEvent::Gesture) {
        auto *gestures = static_cast<QGestureEvent *>(event);
        if (auto *pinch = static_cast<QPinchGesture *>(gestures->gesture(Qt::PinchGesture))) {
            const QPointF focal = mapFromGlobal(pinch->centerPoint());
            // The first report has no earlier focal point to compare with, so it pans by nothing.
            if (pinch->state() == Qt::GestureStarted) {
                beginScale();
                updateScale(pinch->totalScaleFactor(), focal, QPointF());
            } else if (pinch->state() == Qt::GestureUpdated) {
                // The total factor already covers the whole gesture and needs no running product.
                // Both centre points are mapped into the widget before subtracting, so their
                // difference is the pan since the last report.
                updateScale(pinch->totalScaleFactor(), focal,
                            focal - mapFromGlobal(pinch->lastCenterPoint()));
            }
            gestures->accept(pinch);
            return true;
        }
    }
    return QWidget::event(event);
}
