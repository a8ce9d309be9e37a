/*
 * Shows a map, a search box and a list of places, and hands the chosen place back as the page's
 * result. A LocationVm holds the position and the places; its changed signal runs rebuild(), which
 * brings the widgets in line with that state, and user actions start coroutines as detached tasks.
 * A choice ends in _selectLocation(), which in snapshot mode may first attach a PNG of the map and
 * then pops the page, and pick() turns the popped value into an optional for its caller.
 */
#include "app/views/chat/location_picker.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/components/f_nav_bar.h"
#include "app/components/list/refresh_list_view.h"
#include "app/components/spin_kit_circle.h"
#include "app/desktop/location_tile_map.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/shared_outcome.h"
#include "app/utils/tinted_icon.h"
#include "app/views/chat/place_list_model.h"
#include "app/views/chat/place_row_delegate.h"
#include "l10n/s.h"

namespace {

// The accent of the page's text buttons, spinner and progress bar.
const QColor kAccent(0x00, 0x63, 0xFF);

// The raw position as a pickable row: "当前位置" over its coordinates.
class CurrentPositionRow : public QAbstractButton {
public:
    explicit CurrentPositionRow(QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("locationPickerCurrentPosition"));
        setText(S::current()->location_current());
        setAccessibleName(text());
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(PlaceRowDelegate::kRowHeight);
        // Has Qt repaint the row when the pointer enters or leaves; paintEvent() reads
        // underMouse(), so the highlight would otherwise lag behind.
        setAttribute(Qt::WA_Hover);
    }

    void setCoordinates(const QString &coordinates)
    {
        m_coordinates = coordinates;
        setAccessibleDescription(coordinates);
        update();
    }
    QString coordinates() const { return m_coordinates; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme theme = ThemeManager::currentOrFallbackTheme();
        QPainter p(this);
        if (underMouse() || isDown())
            p.fillRect(rect(), QColor(128, 128, 128, isDown() ? 50 : 25));
        QFont title = font();
        title.setPixelSize(15);
        title.setBold(true);
        p.setFont(title);
        p.setPen(theme.onSurface);
        p.drawText(QRect(16, 10, width() - 32, 22), Qt::AlignLeft | Qt::AlignVCenter, text());
        QFont subtitle = font();
        subtitle.setPixelSize(12);
        p.setFont(subtitle);
        p.setPen(theme.dark ? QColor(0x9E, 0x9E, 0x9E) : QColor(0x75, 0x75, 0x75));
        p.drawText(QRect(16, 33, width() - 32, 18), Qt::AlignLeft | Qt::AlignVCenter, m_coordinates);
        p.setPen(theme.divider);
        p.drawLine(16, height() - 1, width(), height() - 1);
    }

private:
    QString m_coordinates;
};

QIcon searchIcon(const QColor &colour)
{
    QIcon icon;
    // One pixmap each for normal and double density, 20 and 40 pixels wide. The ratio is set
    // before the painter opens, so the same 20 by 20 coordinates serve both.
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(20, 20) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawEllipse(QPointF(8.5, 8.5), 5.5, 5.5);
        p.drawLine(QPointF(12.6, 12.6), QPointF(17, 17));
        // The painter has to let go of the pixmap before it is read for the icon.
        p.end();
        tinted_icon::addWithFadedDisabled(icon, pixmap, 0.3);
    }
    return icon;
}

QPushButton *textButton(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

QString LocationPicker::noPositionText()
{
    return S::current()->location_no_position();
}

QString LocationPicker::placesFailedText()
{
    return S::current()->location_places_failed();
}

LocationPicker::LocationPicker(bool snapshotMode, QWidget *parent)
    : LocationPicker(snapshotMode, Timing(), parent)
{
}

// Builds the page from top to bottom, then connects the view model, shows its present state and
// only then starts locating, so that changes made by locate() find rebuild() already connected.
LocationPicker::LocationPicker(bool snapshotMode, Timing timing, QWidget *parent)
    : QWidget(parent), m_snapshotMode(snapshotMode), m_timing(timing), m_vm(new LocationVm(timing.vm, this))
{
    setObjectName(QStringLiteral("LocationPicker"));
    setAutoFillBackground(true);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new FNavBar(S::current()->general_location_desc(), this));

    m_mapArea = new QWidget(this);
    m_mapArea->setObjectName(QStringLiteral("locationPickerMapArea"));
    m_mapArea->setMinimumHeight(160);
    auto *mapLayout = new QStackedLayout(m_mapArea);
    mapLayout->setStackingMode(QStackedLayout::StackOne);
    auto *spinnerHost = new QWidget(m_mapArea);
    auto *spinnerLayout = new QVBoxLayout(spinnerHost);
    // rebuild() reaches this page of the stack through the spinner's parent, so the spinner must
    // stay a direct child of its host.
    m_spinner = new SpinKitCircle(kAccent, 36, 1200, spinnerHost);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    mapLayout->addWidget(spinnerHost);
    m_relocate = textButton(noPositionText(), QStringLiteral("locationPickerRelocate"), m_mapArea);
    connect(m_relocate, &QPushButton::clicked, this,
            [this] { startDetached(m_vm->locate(), "location picker: locate again"); });
    mapLayout->addWidget(m_relocate);
    column->addWidget(m_mapArea, 1);

    if (m_snapshotMode) {
        auto *row = new CurrentPositionRow(this);
        m_gpsRow = row;
        connect(row, &QAbstractButton::clicked, this, [this] {
            // The position is read at the click rather than stored in the row, so the pick uses
            // the latest one, and a click without a position does nothing.
            if (const auto &at = m_vm->position())
                startDetached(_selectLocation(GpsLocationEntity(at->latitude, at->longitude)),
                              "location picker: pick the position");
        });
        column->addWidget(row);
    }

    auto *searchRow = new QWidget(this);
    auto *searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(12, 8, 8, 8);
    searchLayout->setSpacing(4);
    m_searchBox = new QLineEdit(searchRow);
    m_searchBox->setObjectName(QStringLiteral("locationPickerSearch"));
    m_searchBox->setPlaceholderText(S::current()->location_search_hint());
    m_searchBox->setMaxLength(kSearchMaxLength);
    m_searchBox->setClearButtonEnabled(false);
    m_searchBox->setMinimumHeight(34);
    connect(m_searchBox, &QLineEdit::returnPressed, this, &LocationPicker::startSearch);
    auto *searchButton = new QToolButton(searchRow);
    searchButton->setObjectName(QStringLiteral("locationPickerSearchButton"));
    searchButton->setToolTip(S::current()->search());
    searchButton->setAccessibleName(S::current()->search());
    searchButton->setIconSize(QSize(20, 20));
    searchButton->setAutoRaise(true);
    searchButton->setCursor(Qt::PointingHandCursor);
    m_searchButton = searchButton;
    connect(searchButton, &QToolButton::clicked, this, &LocationPicker::startSearch);
    searchLayout->addWidget(m_searchBox, 1);
    searchLayout->addWidget(searchButton);
    column->addWidget(searchRow);
    m_vm->attachSearchBox(m_searchBox);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("locationPickerProgress"));
    // An empty range makes Qt show a busy bar without a percentage, as the length of a request is
    // not known.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(2);
    m_progress->setStyleSheet(QStringLiteral("QProgressBar { border: none; background: transparent; }"
                                             "QProgressBar::chunk { background: %1; }")
                                  .arg(kAccent.name()));
    // Keeps its height while hidden, so the list does not jump when a request starts or ends.
    QSizePolicy keep = m_progress->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_progress->setSizePolicy(keep);
    column->addWidget(m_progress);

    auto *rest = new QWidget(this);
    auto *restLayout = new QStackedLayout(rest);
    m_model = new PlaceListModel(this);
    m_list = new RefreshListView(rest);
    m_list->setObjectName(QStringLiteral("locationPickerPlaces"));
    auto *delegate = new PlaceRowDelegate(m_list);
    m_list->setItemDelegate(delegate);
    m_list->setUniformItemSizes(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setRefreshEnabled(false);
    m_list->setLoadMoreEnabled(false);
    m_list->setModel(m_model);
    connect(delegate, &RowDelegate::regionClicked, this, [this](const QModelIndex &index, const QString &) {
        // The record belongs to the model, but _selectLocation() takes its place by value, so the
        // coroutine keeps its own copy if the list is refilled while it waits.
        if (const LocationEntity *place = PlaceListModel::recordAt(index))
            startDetached(_selectLocation(*place), "location picker: pick a place");
    });
    m_vm->attachScrollBar(m_list->verticalScrollBar());
    restLayout->addWidget(m_list);
    m_retry = textButton(placesFailedText(), QStringLiteral("locationPickerRetry"), rest);
    connect(m_retry, &QPushButton::clicked, this,
            [this] { startDetached(m_vm->loadLocationList(), "location picker: retry"); });
    restLayout->addWidget(m_retry);
    column->addWidget(rest, 1);

    // Needs the search button, the relocate button and the retry button, so it can run only once
    // all three exist.
    applyTheme();
    if (ThemeManager *themes = ThemeManager::instance())
        connect(themes, &ThemeManager::changed, this, &LocationPicker::applyTheme);
    connect(m_vm, &LocationVm::changed, this, &LocationPicker::rebuild);
    rebuild();
    startDetached(m_vm->locate(), "location picker: locate");
}

LocationPicker::~LocationPicker()
{
    // The child widgets are destroyed after this body, so the view model is disposed of while the
    // search box and scroll bar attached to it still exist.
    m_vm->dispose();
}

// Opens the page and waits for it to close. The answer is empty when the page closes without a
// result or with one that is not a LocationEntity.
QCoro::Task<std::optional<LocationEntity>> LocationPicker::pick(QWidget *context, bool snapshotMode)
{
    auto opened = RouterManager::navigateTo(context, new LocationPicker(snapshotMode)); // docs/coroutines.md
    const std::optional<QVariant> result = co_await std::move(opened);
    if (!result || !result->canConvert<LocationEntity>())
        co_return std::nullopt;
    co_return result->value<LocationEntity>();
}

desktop_location_coordinates::LatLng LocationPicker::mapCentre(double latitude, double longitude)
{
    // Web Mercator has no row beyond its limit; a pole would put the pin off the map.
    const double limit = desktop_location_coordinates::kMercatorLatitudeLimit;
    // Brings any longitude into -180 up to but not including 180. The inner fmod keeps the sign,
    // so 360 is added before the second: 190 gives 10 and then -170, while -190 gives -10, 350 and
    // then 170.
    const double wrapped = std::fmod(std::fmod(longitude + 180.0, 360.0) + 360.0, 360.0) - 180.0;
    return {std::clamp(latitude, -limit, limit), wrapped};
}

void LocationPicker::applyTheme()
{
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    QPalette colours = palette();
    colours.setColor(QPalette::Window, theme.scaffoldBackground);
    colours.setColor(QPalette::Base, theme.card);
    colours.setColor(QPalette::Text, theme.onSurface);
    colours.setColor(QPalette::WindowText, theme.onSurface);
    colours.setColor(QPalette::ButtonText, theme.onSurface);
    colours.setColor(QPalette::PlaceholderText,
                     theme.dark ? QColor(0x80, 0x80, 0x80) : QColor(0x99, 0x99, 0x99));
    setPalette(colours);
    m_searchButton->setIcon(searchIcon(theme.onSurface));
    // The accent lightened on a dark background, where the plain one is hard to read.
    const QColor accent = theme.dark ? QColor(0x5C, 0x9A, 0xFF) : kAccent;
    for (QPushButton *button : {m_relocate, m_retry})
        button->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; border: none; padding: 8px 12px; }").arg(accent.name()));
}

// Brings the widgets in line with the view model. It runs on each changed signal and once from the
// constructor, so it has to bear being repeated with nothing new.
void LocationPicker::rebuild()
{
    const std::optional<LocationService::Position> &at = m_vm->position();
    auto *mapLayout = static_cast<QStackedLayout *>(m_mapArea->layout());
    // The map is made once, at the first position known. Later positions do not recentre it from
    // here; they only update the coordinates in the row above the search box.
    if (at && !m_map) {
        LocationTileMap::Options options;
        options.startZoom = kMapZoom;
        options.recentreText = S::current()->location_back_to_current();
        options.recentreLowerRight = true;
        m_map = new LocationTileMap(mapCentre(at->latitude, at->longitude), options, m_mapArea);
        mapLayout->addWidget(m_map);
    }
    // An existing map wins over the other two pages, so locating again never hides it. Without
    // one, the spinner shows while locating and the relocate button afterwards.
    if (m_map)
        mapLayout->setCurrentWidget(m_map);
    else if (m_vm->isLocating())
        mapLayout->setCurrentWidget(m_spinner->parentWidget());
    else
        mapLayout->setCurrentWidget(m_relocate);

    if (m_gpsRow) {
        m_gpsRow->setVisible(at.has_value());
        if (at)
            static_cast<CurrentPositionRow *>(m_gpsRow)->setCoordinates(
                GpsLocationEntity::coordinateText(at->latitude, at->longitude));
    }
    m_searchBox->setEnabled(at.has_value());
    m_searchButton->setEnabled(at.has_value());
    m_progress->setVisible(m_vm->isRequestInFlight());

    // The cast relies on the constructor having given the list's parent a QStackedLayout; the same
    // holds for the map area above.
    auto *restLayout = static_cast<QStackedLayout *>(m_list->parentWidget()->layout());
    restLayout->setCurrentWidget(m_vm->hasFailed() ? static_cast<QWidget *>(m_retry) : m_list);
    syncPlaces();
}

// Copies the view model's places into the list model, touching as little as possible. With the
// same generation, 20 rows shown and 40 places held, only places 20 to 39 are appended, so the
// existing rows stay. A new generation, or fewer places than rows, replaces them all; equal sizes
// within a generation change nothing.
void LocationPicker::syncPlaces()
{
    const std::vector<LocationEntity> &places = m_vm->places();
    if (m_vm->placesGeneration() != m_shownGeneration || size_t(m_model->size()) > places.size()) {
        m_shownGeneration = m_vm->placesGeneration();
        m_model->setRecords(places);
        return;
    }
    if (size_t(m_model->size()) < places.size())
        m_model->append(std::vector<LocationEntity>(places.begin() + m_model->size(), places.end()));
}

// Serves both the return key and the search button. A search needs a position, the same condition
// under which rebuild() enables the two controls.
void LocationPicker::startSearch()
{
    if (!m_vm->position())
        return;
    m_searchBox->clearFocus();
    m_searchButton->clearFocus();
    // The page takes the focus itself, so further typing no longer goes to the search box.
    setFocus(Qt::OtherFocusReason);
    startDetached(m_vm->searchLocation(), "location picker: search");
}

// Renders the map area as PNG bytes. The answer is empty when there is no map, no tile arrives in
// time, the page goes away, or grabbing or encoding fails.
QCoro::Task<std::optional<QByteArray>> LocationPicker::snapshot()
{
    // The page can be destroyed while the coroutine is suspended; the pointer then turns null and
    // must be checked before any member is touched.
    QPointer<LocationPicker> self(this);
    if (!m_map)
        co_return std::nullopt;
    // Nothing drawn yet: wait for the first tile, at most as long as the snapshot may take.
    if (m_map->decodedTileCount() == 0) {
        SharedOutcome<void> drawn;
        const QMetaObject::Connection watching =
            connect(m_map, &LocationTileMap::tilesChanged, this, [this, drawn]() mutable {
                // The signal alone is not enough: the wait ends only once at least one tile is
                // decoded.
                if (m_map && m_map->decodedTileCount() > 0)
                    drawn.complete();
            });
        auto waiting = drawn.waitFor(m_timing.snapshot);
        const bool inTime = co_await std::move(waiting);
        if (!self)
            co_return std::nullopt;
        // Reached after a timeout as well, so the connection does not outlive the wait on a page
        // that stays open.
        disconnect(watching);
        if (!inTime || !m_map)
            co_return std::nullopt;
    }
    const QPixmap grabbed = m_mapArea->grab();
    if (grabbed.isNull())
        co_return std::nullopt;
    QImage image = grabbed.toImage();
    // On a dense screen the grab has more pixels than the widget: a 400 by 300 area at ratio 2
    // gives 800 by 600, scaled back here so the picture's size does not depend on the screen.
    if (grabbed.devicePixelRatio() != 1.0)
        image = image.scaled(m_mapArea->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image.setDevicePixelRatio(1.0);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        co_return std::nullopt;
    co_return png;
}

// Finishes a pick by closing the page with the place. m_picking drops further clicks while a
// snapshot is awaited, so one page yields one result.
QCoro::Task<void> LocationPicker::_selectLocation(LocationEntity place)
{
    if (m_picking)
        co_return;
    m_picking = true;
    QPointer<LocationPicker> self(this);
    // Only a place without the gps flag gets a picture, and only in snapshot mode.
    if (m_snapshotMode && !place.gps) {
        auto capturing = snapshot(); // docs/coroutines.md
        std::optional<QByteArray> image = co_await std::move(capturing);
        if (!self)
            co_return;
        // An empty image is accepted: a snapshot that failed or timed out does not stop the pick.
        place.image = std::move(image);
    }
    Navigator *navigator = Navigator::maybeOf(this);
    // Another page may have come on top during the wait, and pop() would then close that one
    // instead.
    if (navigator && navigator->topPage() == this)
        navigator->pop(QVariant::fromValue(place));
    // Popping may have destroyed the page. If it is still there, because another page was on top
    // for instance, picking is allowed again.
    if (self)
        m_picking = false;
}
