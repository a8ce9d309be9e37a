/*
 * Places a popup grid beside an anchor and handles its life from show() to dismiss(). show() finds
 * an overlay parent, covers it with a transparent layer, puts the grid and arrow on that layer and
 * moves the keyboard focus there. Presses and wheel turns that reach the layer, Escape and the
 * grid's own close callback lead to dismiss(), which restores the focus, schedules the deletion of
 * layer and menu and then calls back. m_showing makes both steps run once, and a menu that was
 * dismissed is not meant to be shown again.
 */
#include "app/views/chat/widget/popup_menu.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QWidget>

#include <cmath>

#include "app/components/overlay_host.h"
#include "app/utils/im_toast.h"
#include "app/views/chat/widget/grid_menu_layout.h"
#include "app/views/chat/widget/triangle_painter.h"

namespace {

const char *const kPopupMenuLayerName = "PopupMenuLayer";
const char *const kPopupMenuProperty = "popupMenu";

// The transparent layer over the window: anything that reaches it outside the grid closes the menu.
class PopupMenuLayer : public QWidget {
public:
    PopupMenuLayer(std::function<void()> dismiss, QWidget *parent)
        : QWidget(parent), m_dismiss(std::move(dismiss))
    {
        setObjectName(QLatin1String(kPopupMenuLayerName));
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // A tap, or the press that starts a drag, on anything but a cell.
        event->accept();
        close();
    }
    void wheelEvent(QWheelEvent *event) override
    {
        event->accept();
        close();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            close();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    void close()
    {
        // The copy keeps the callable alive while it runs, even if the callbacks end up destroying
        // this layer and m_dismiss with it.
        const std::function<void()> dismiss = m_dismiss;
        if (dismiss)
            dismiss();
    }

    std::function<void()> m_dismiss;
};

// The arrow: painted in a box one pixel taller at each end, since its base overlaps the menu by one pixel.
class PopupMenuArrow : public QWidget {
public:
    PopupMenuArrow(bool isDown, QColor color, QSizeF size, QPointF offset, QWidget *parent)
        : QWidget(parent), m_painter(isDown, color), m_size(size), m_offset(offset)
    {
        setObjectName(QStringLiteral("PopupMenuArrow"));
        setAttribute(Qt::WA_TranslucentBackground);
        // Presses on the arrow pass through to the layer beneath and so close the menu like any
        // other press outside the grid.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    const TrianglePainter &painter() const { return m_painter; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.translate(m_offset);
        m_painter.paint(&p, m_size);
    }

private:
    TrianglePainter m_painter;
    QSizeF m_size;
    QPointF m_offset;
};

// The search starts at the context itself and takes the nearest host. The root host is used only
// when it lies in the context's window, since positions are worked out relative to that window.
QWidget *popupOverlayFor(QWidget *context)
{
    for (QWidget *w = context; w; w = w->parentWidget()) {
        if (auto *host = qobject_cast<OverlayHost *>(w))
            return host;
    }
    QWidget *root = IMToast::overlayHost();
    if (root && root->window() == context->window())
        return root;
    return context->window();
}

} // namespace

// For an 800 x 600 window, a 288 x 130 menu and an anchor at (680, 300) sized 80 x 40, x starts at
// 720 - 144 = 576. The right edge would be 864, so x becomes 800 - 288 - 10 = 502. There is room
// above, so y is 300 - 130 - 10 = 160, and the arrow box starts at (712.5, 290), still centred on
// the anchor.
PopupMenu::Placement PopupMenu::calculateOffset(const QRectF &anchor, const QSizeF &menuSize,
                                                const QSizeF &screen, qreal topInset, qreal bottomInset,
                                                qreal arrowHeight)
{
    const qreal w = menuSize.width();
    const qreal h = menuSize.height();
    qreal x = anchor.center().x() - w / 2;
    if (x < kGap)
        x = kGap;
    if (x + w > screen.width() && x > kGap) {
        const qreal t = screen.width() - w - kGap;
        if (t > kGap)
            x = t;
    }
    Placement out;
    qreal y = 0;
    // The comparison is strict: with no inset and a 130 high menu, an anchor top of 140 leaves
    // exactly 10 and sends the menu below.
    if (anchor.top() - h > topInset + kGap) {
        y = anchor.top() - h - kGap;
        out.isDown = true;
    } else {
        y = anchor.bottom() + kGap;
        out.isDown = false;
    }
    const qreal available = screen.height() - topInset - bottomInset;
    if (y + h > available)
        y = available - h;
    out.menu = QRectF(x, y, w, h);
    out.anchor = anchor;
    // Taken after y has been limited to the page, so the arrow stays attached to the menu's edge
    // even when the menu was moved up.
    const qreal arrowTop = out.isDown ? y + h : y - arrowHeight;
    out.arrow = QRectF(anchor.center().x() - kArrowWidth / 2, arrowTop, kArrowWidth, arrowHeight);
    return out;
}

// The context becomes the QObject parent and so owns the menu. The window size is read once here,
// and a later resize does not change what show() places against.
PopupMenu::PopupMenu(QWidget *context, QList<MenuItemProvider> items, ClickHandler onClick,
                     std::function<void()> onDismiss, MenuConfig config)
    : QObject(context), m_context(context), m_items(std::move(items)), m_onClick(std::move(onClick)),
      m_onDismiss(std::move(onDismiss)), m_config(config)
{
    if (context)
        m_screenSize = context->window()->size();
}

PopupMenu::~PopupMenu()
{
    // The page went while its menu was up: the layer goes with it, without calling anyone back.
    delete m_layer.data();
}

QWidget *PopupMenu::layer() const
{
    return m_layer;
}

GridMenuLayout *PopupMenu::grid() const
{
    return m_grid;
}

void PopupMenu::show(const QRect &anchor)
{
    if (m_showing || !m_context)
        return;
    QWidget *host = popupOverlayFor(m_context);
    QWidget *window = m_context->window();
    const QPoint hostOrigin = host == window ? QPoint() : host->mapTo(window, QPoint());

    auto *layer = new PopupMenuLayer([this] { dismiss(); }, host);
    // Lets showingIn() get from a layer found by name back to its menu.
    layer->setProperty(kPopupMenuProperty, QVariant::fromValue(static_cast<QObject *>(this)));
    layer->setProperty("overlayFillsHost", true);
    layer->setGeometry(host->rect());

    auto *grid = new GridMenuLayout(
        m_items, m_config, m_onClick, [this] { dismiss(); }, layer);
    m_placement = calculateOffset(QRectF(anchor), QSizeF(grid->menuSize()), QSizeF(m_screenSize), 0, 0,
                                  m_config.arrowHeight);
    // The placement is in window coordinates but the children need the host's. With a host at (0,
    // 40) in the window, a menu at y 160 goes to y 120 in the layer.
    const QPointF shift(-hostOrigin.x(), -hostOrigin.y());
    grid->move((m_placement.menu.topLeft() + shift).toPoint());

    const QRectF arrowBox = m_placement.arrow.translated(shift);
    // Widget geometry is whole pixels, so the box is rounded outwards and the lost fraction is
    // passed on as the paint offset. A box at (712.5, 290) sized 15 x 10 gives a widget at (712,
    // 289) sized 16 x 12 and an offset of (0.5, 1).
    const QRect arrowGeometry = arrowBox.adjusted(0, -1, 0, 1).toAlignedRect();
    auto *arrow = new PopupMenuArrow(m_placement.isDown, m_config.backgroundColor, arrowBox.size(),
                                     arrowBox.topLeft() - QPointF(arrowGeometry.topLeft()), layer);
    arrow->setGeometry(arrowGeometry);

    m_layer = layer;
    m_grid = grid;
    m_arrow = arrow;
    m_showing = true;
    // Must be read before the layer takes the focus below, or dismiss() would have nothing to
    // return to.
    m_focusBefore = QApplication::focusWidget();
    // The grid and arrow already exist as children, so they appear together with the layer;
    // children added to a visible parent would stay hidden until shown themselves.
    layer->show();
    layer->raise();
    layer->setFocus(Qt::PopupFocusReason);
}

void PopupMenu::dismiss()
{
    if (!m_showing)
        return;
    // Cleared before any callback or focus change, so a nested dismiss() returns at once and
    // onDismiss runs only once.
    m_showing = false;
    // The focus goes back to where it was only while the menu still holds it: an entry that moved it on
    // (the quote's composer field) keeps it there.
    QWidget *focused = QApplication::focusWidget();
    // Worked out before the layer is hidden, because hiding a widget that holds the focus moves
    // the focus elsewhere.
    const bool menuHasFocus = !focused || (m_layer && (focused == m_layer || m_layer->isAncestorOf(focused)));
    if (m_layer) {
        m_layer->hide();
        // Deferred, since dismiss() is often called from an event handler of the layer, which must
        // still exist when that handler returns.
        m_layer->deleteLater();
    }
    if (m_focusBefore && menuHasFocus)
        m_focusBefore->setFocus(Qt::PopupFocusReason);
    // Copied to a local because the callback may destroy this menu; no member is touched after it
    // starts.
    const std::function<void()> onDismiss = m_onDismiss;
    deleteLater();
    if (onDismiss)
        onDismiss();
}

PopupMenu *PopupMenu::showingIn(const QWidget *window)
{
    if (!window)
        return nullptr;
    PopupMenu *found = nullptr;
    for (QWidget *layer : window->findChildren<QWidget *>(QLatin1String(kPopupMenuLayerName))) {
        auto *menu = qobject_cast<PopupMenu *>(layer->property(kPopupMenuProperty).value<QObject *>());
        // A dismissed layer can still be among the children until its deferred deletion runs, so
        // the menu's own state decides.
        if (menu && menu->isShowing())
            found = menu;
    }
    return found;
}
