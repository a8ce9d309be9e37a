/*
 * Builds a feed tab whose title row, circle strip and empty-feed picture share one leading widget
 * above the posts. The constructor wires model, delegate and list, then launches two detached
 * coroutines: one loads the circles, the other starts the feed from the stored position. After
 * that the model's signals drive the page: a change of circles rebuilds the strip and title, and
 * row, reset or loading changes decide whether the empty picture shows. A later position fix is
 * saved, handed to the model and followed by a reload. The coroutines watch the page through a
 * QPointer, since it may be closed while they are suspended.
 */
#include "app/views/uzone/circle_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/components/list/refresh_list_view.h"
#include "app/components/network_img_layer.h"
#include "app/components/placeholder_page.h"
#include "app/router/login_router.h"
#include "app/router/router_manager.h"
#include "app/theme/theme_manager.h"
#include "app/utils/app_state.h"
#include "app/utils/detached_task.h"
#include "app/utils/image_cdn_url.h"
#include "app/utils/permission_apply_utils.h"
#include "app/utils/sp_util.h"
#include "app/views/circle/circle_sort_home.h"
#include "app/views/uzone/select_circle_sort_view.h"
#include "app/views/uzone/vm/circle_vm.h"
#include "app/views/uzone/widget/circle_post_actions.h"
#include "app/views/uzone/widget/circle_post_delegate.h"
#include "engine/plugin_registrar.h"
#include "engine/services/location_service.h"
#include "l10n/s.h"

namespace {

// Side of a circle's picture in logical pixels, from which the other sizes follow: a tile is 80 by
// 112 (64 + 16, 64 + 48) and the strip is 120 high (64 + 56).
constexpr int kTile = 64;

// The no-data picture: an empty tray drawn by the app.
QPixmap noDataPicture()
{
    // With a device pixel ratio of 2, the 240 by 192 buffer is painted in 120 by 96 logical
    // coordinates and stays sharp on dense screens.
    QPixmap pixmap(QSize(120, 96) * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xC8, 0xCE, 0xD8), 2));
    p.setBrush(QColor(0xEE, 0xF1, 0xF6));
    p.drawRoundedRect(QRectF(20, 40, 80, 44), 8, 8);
    p.drawLine(QPointF(20, 58), QPointF(46, 58));
    p.drawLine(QPointF(74, 58), QPointF(100, 58));
    // Angles count in sixteenths of a degree. Starting at 180 and sweeping 180 gives the lower
    // half of the ellipse, the dip that joins the two line ends at x 46 and x 74.
    p.drawArc(QRectF(46, 50, 28, 16), 180 * 16, 180 * 16);
    p.drawLine(QPointF(44, 18), QPointF(50, 32));
    p.drawLine(QPointF(60, 12), QPointF(60, 30));
    p.drawLine(QPointF(76, 18), QPointF(70, 32));
    return pixmap;
}

} // namespace

QString CirclePage::followerText(std::optional<std::int64_t> subscribes)
{
    return S::current()->circle_sub_cont(QString::number(subscribes.value_or(0)));
}

CirclePage::CirclePage(int type, QWidget *parent) : QWidget(parent), m_type(type)
{
    setObjectName(QStringLiteral("CirclePage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_list = new RefreshListView(this);
    m_delegate = new CirclePostDelegate(CirclePostDelegate::Variant::feed, m_list);
    m_vm = new CircleVm(type, std::nullopt, this);
    m_list->setItemDelegate(m_delegate);
    m_list->setModel(m_vm);
    // Per-item scrolling would jump a whole post card at a time.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    CirclePostActions::attach(m_list, m_vm, m_delegate);
    column->addWidget(m_list);

    // The header, the strip and the empty feed's picture lead the list and scroll with it.
    auto *leading = new QWidget;
    m_leading = leading;
    auto *lead = new QVBoxLayout(leading);
    lead->setContentsMargins(15, 12, 15, 8);
    auto *header = new QHBoxLayout;
    m_title = new QLabel(leading);
    m_title->setTextFormat(Qt::PlainText);
    QFont tf = m_title->font();
    tf.setPixelSize(17);
    tf.setBold(true);
    m_title->setFont(tf);
    header->addWidget(m_title, 1);
    if (type != 1) {
        m_all = new QPushButton(S::current()->all_circles() + QStringLiteral(" ›"), leading);
        m_all->setObjectName(QStringLiteral("circle-all"));
        m_all->setFlat(true);
        m_all->setCursor(Qt::PointingHandCursor);
        connect(m_all, &QPushButton::clicked, this, [this] {
            // The target page is created after the sign-in check has passed, so a refused click
            // builds nothing here.
            if (LoginRouter::ensureSignedIn(this))
                startDetached(RouterManager::navigateTo(this, new SelectCircleSortView(false)),
                              "circle square");
        });
        header->addWidget(m_all);
    }
    lead->addLayout(header);
    auto *strip = new QScrollArea(leading);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setWidgetResizable(true);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setFixedHeight(kTile + 56);
    auto *stripBody = new QWidget;
    m_strip = new QHBoxLayout(stripBody);
    m_strip->setContentsMargins(0, 6, 0, 6);
    m_strip->setSpacing(12);
    // The stretch packs the tiles to the left and must stay last: rebuildStrip() inserts each tile
    // just before it.
    m_strip->addStretch(1);
    strip->setWidget(stripBody);
    lead->addWidget(strip);
    m_empty = new QLabel(leading);
    static_cast<QLabel *>(m_empty)->setPixmap(noDataPicture());
    static_cast<QLabel *>(m_empty)->setAlignment(Qt::AlignCenter);
    m_empty->setMinimumHeight(160);
    lead->addWidget(m_empty);
    m_list->setLeadingWidget(leading);

    connect(m_vm, &CircleVm::circlesChanged, this, [this] {
        rebuildStrip();
        updateHeader();
    });
    // Zero rows alone are not enough, or the picture would flash before the first page has
    // arrived. loadingChanged is among the triggers because a load that brings no posts need not
    // insert or remove a row.
    const auto emptiness = [this] { m_empty->setVisible(m_vm->size() == 0 && m_vm->hasLoaded()); };
    connect(m_vm, &QAbstractItemModel::rowsInserted, this, emptiness);
    connect(m_vm, &QAbstractItemModel::rowsRemoved, this, emptiness);
    connect(m_vm, &QAbstractItemModel::modelReset, this, emptiness);
    connect(m_vm, &PagedListModel::loadingChanged, this, emptiness);
    m_empty->hide();
    updateHeader();
    applyTheme();
    // Without a theme manager the colours set just above stay. On a change the cards need the
    // explicit viewport update, because the delegate paints them and the view does not know that
    // their colours moved.
    if (ThemeManager *themes = ThemeManager::instance())
        connect(themes, &ThemeManager::changed, this, [this] {
            applyTheme();
            rebuildStrip();
            m_list->viewport()->update();
        });
    // The strip loads at start in both modes (the following feed reloads it after each page too).
    startDetached(m_vm->loadCircles(), "circle strip");
    startDetached(start(), "circle feed");
}

QCoro::Task<void> CirclePage::start()
{
    QPointer<CirclePage> guard(this);
    const std::optional<QString> stored = co_await SpUtil::getLocation();
    if (!guard)
        co_return;
    // The location is set before startRefresh() so that the first load finds it in place; with
    // nothing stored it is an empty string.
    m_vm->setLocation(stored.value_or(QString()));
    m_list->startRefresh();
    // Granted (now, or later from the explanation dialog): one fix.
    co_await PermissionApplyUtils::location(this, [guard] {
        // The callback may run after the page is gone, so it tests the guard itself.
        if (guard)
            startDetached(guard->takePosition(), "circle position");
    });
}

// Ends quietly when there is no registrar, no service, a disabled service or no fix; the feed
// started by start() then stays on the stored position.
QCoro::Task<void> CirclePage::takePosition()
{
    QPointer<CirclePage> guard(this);
    PluginRegistrar *registrar = app_state::pluginRegistrar();
    const std::shared_ptr<LocationService> service =
        registrar ? registrar->service<LocationService>() : nullptr;
    if (!service || !service->serviceEnabled())
        co_return;
    std::optional<LocationService::Position> position;
    try {
        position = co_await service->currentPosition(positionTimeoutMs);
    } catch (const std::exception &) {
        // A fix that throws counts as no fix, and the check below ends the coroutine.
        position.reset();
    }
    if (!guard || !position)
        co_return;
    // The shortest form keeps just the digits needed to read back the same double.
    // QString::number() ignores the user's locale, so a decimal comma can't clash with the
    // separator: 31.2 and 121.5 give "31.2,121.5", latitude first.
    const QString text = QString::number(position->latitude, 'g', QLocale::FloatingPointShortest) +
                         QLatin1Char(',') +
                         QString::number(position->longitude, 'g', QLocale::FloatingPointShortest);
    // Stored for the next start() to read, then given to the model before the reload.
    co_await SpUtil::saveLocation(text);
    if (!guard)
        co_return;
    m_vm->setLocation(text);
    m_vm->reload();
}

void CirclePage::useCardColours(QWidget *widget)
{
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    // A plain child widget does not fill itself from its palette without this flag. Window serves
    // ordinary widgets, Base the viewport of a list.
    widget->setAutoFillBackground(true);
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, theme.card);
    p.setColor(QPalette::Base, theme.card);
    p.setColor(QPalette::WindowText, theme.onSurface);
    p.setColor(QPalette::ButtonText, theme.onSurface);
    widget->setPalette(p);
}

void CirclePage::applyTheme()
{
    for (QWidget *w :
         {static_cast<QWidget *>(this), m_leading, m_list->viewport(), static_cast<QWidget *>(m_title)})
        useCardColours(w);
    // The list's viewport styles its children's text; the title names its colour.
    m_title->setStyleSheet(
        QStringLiteral("color: %1;").arg(ThemeManager::currentOrFallbackTheme().onSurface.name()));
}

void CirclePage::updateHeader()
{
    const S &s = *S::current();
    // Type 1 has no title while there are no circles, so no heading stands over an empty strip;
    // this is why circlesChanged updates the header too.
    if (m_type == 1)
        m_title->setText(m_vm->circles().isEmpty() ? QString() : s.my_follow_circles());
    else
        m_title->setText(s.selected_circles());
}

void CirclePage::rebuildStrip()
{
    // Deleting a tile also takes it out of the strip's layout, which leaves the stretch. The list
    // is cleared so that it keeps no dangling pointers.
    qDeleteAll(m_tiles);
    m_tiles.clear();
    for (const TopicEntity &circle : m_vm->circles()) {
        auto *tile = new QPushButton;
        tile->setObjectName(QStringLiteral("circle-tile"));
        tile->setFlat(true);
        tile->setCursor(Qt::PointingHandCursor);
        tile->setFixedSize(kTile + 16, kTile + 48);
        auto *body = new QVBoxLayout(tile);
        body->setContentsMargins(8, 0, 8, 0);
        body->setSpacing(2);
        body->addWidget(new NetworkImgLayer(ImageCdnUrl::resolve(circle.imgText()), kTile, kTile, tile), 0,
                        Qt::AlignHCenter);
        auto *name = new QLabel(circle.name.value_or(QString()), tile);
        // Names come with the records; plain text shows a name such as "<b>x</b>" literally, where
        // QLabel's default would render it as markup.
        name->setTextFormat(Qt::PlainText);
        name->setAlignment(Qt::AlignHCenter);
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *followers = new QLabel(followerText(circle.subscribes), tile);
        followers->setTextFormat(Qt::PlainText);
        followers->setAlignment(Qt::AlignHCenter);
        followers->setStyleSheet(QStringLiteral("color: #999999; font-size: 11px;"));
        followers->setAttribute(Qt::WA_TransparentForMouseEvents);
        body->addWidget(name);
        body->addWidget(followers);
        // A click comes long after the loop, so the handler keeps its own copy of the record, not
        // the loop's reference.
        const TopicEntity record = circle;
        connect(tile, &QPushButton::clicked, this, [this, record] {
            if (LoginRouter::ensureSignedIn(this))
                startDetached(RouterManager::navigateTo(this, new CircleSortHome(record)), "circle home");
        });
        // The last index belongs to the stretch. With two tiles in place the count is 3, so the
        // next tile goes in at 2 and the order of the circles is kept.
        m_strip->insertWidget(m_strip->count() - 1, tile);
        m_tiles << tile;
    }
}
