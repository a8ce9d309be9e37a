/*
 * Shows a draggable white box on a layer widget and keeps it inside that layer. place() is the one
 * step that positions the window: it clamps the stored offset against the layer's size and the
 * marked widgets at its left edge, and it runs at construction, on setOffset(), on a layer resize
 * and after a drop. During a drag the window itself stays put and a second picture, a sibling on
 * the layer, follows the pointer. The release then ends in either clicked() or moved().
 */
#include "app/components/floating_room_window.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr int kRadius = 10;
constexpr int kTopGap = 10;
constexpr int kIconSize = 24;
constexpr int kTextSize = 12;

// The white box itself: icon and text, painted.
class FloatingRoomBody : public QWidget {
public:
    FloatingRoomBody(QString iconPath, QString text, QWidget *parent)
        : QWidget(parent), m_iconPath(std::move(iconPath)), m_text(std::move(text))
    {
        setObjectName(QStringLiteral("floatingRoomBody"));
        // Lets presses fall through to the window beneath, which holds the drag logic.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        resize(FloatingRoomWindow::kSize, FloatingRoomWindow::kSize);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), kRadius, kRadius);
        p.fillPath(box, Qt::white);
        // In a 64-pixel box the icon starts at x = (64 − 24) / 2 = 20 and covers y 10 to 33, so
        // the text area begins at y 37 and is 27 high.
        const QRect icon((width() - kIconSize) / 2, kTopGap, kIconSize, kIconSize);
        QIcon(m_iconPath).paint(&p, icon);
        QFont font = p.font();
        font.setPixelSize(kTextSize);
        p.setFont(font);
        p.setPen(QColor(0x33, 0x33, 0x33));
        p.drawText(QRect(0, icon.bottom() + 4, width(), height() - icon.bottom() - 4),
                   Qt::AlignHCenter | Qt::AlignTop, m_text);
    }

private:
    QString m_iconPath;
    QString m_text;
};

// A soft grey shadow around the box; drawn by the widget that lies on the layer, so it is not clipped.
void addShadow(QWidget *widget)
{
    auto *shadow = new QGraphicsDropShadowEffect(widget);
    shadow->setBlurRadius(14);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 70));
    widget->setGraphicsEffect(shadow);
}

} // namespace

FloatingRoomWindow::FloatingRoomWindow(QString iconPath, QString text, QWidget *layer)
    : QWidget(layer), m_iconPath(std::move(iconPath)), m_text(std::move(text))
{
    setObjectName(QStringLiteral("floatingRoomWindow"));
    setAccessibleName(m_text);
    setCursor(Qt::PointingHandCursor);
    resize(kSize, kSize);
    m_body = new FloatingRoomBody(m_iconPath, m_text, this);
    // The effect covers the window with its child body, so the body needs no shadow of its own
    // here.
    addShadow(this);
    if (layer)
        layer->installEventFilter(this);
    place();
    show();
    raise();
}

FloatingRoomWindow::~FloatingRoomWindow()
{
    // The drag picture is a child of the layer, not of this window, so it would outlive a window
    // destroyed in mid-drag. If the layer deleted it first, the QPointer is null and the delete
    // does nothing.
    delete m_dragPicture.data();
}

// On an 800 × 600 layer with clearLeft 60, x is kept in 60…736 and y in 0…436.
QPointF FloatingRoomWindow::clampOffset(QPointF offset, QSizeF area, qreal clearLeft)
{
    const qreal maxX = std::max<qreal>(0, area.width() - kSize);
    // Capping minX at maxX keeps the range valid on a narrow layer, because std::clamp requires
    // low ≤ high: at width 100 and clearLeft 60 both become 36.
    const qreal minX = std::min(std::max<qreal>(0, clearLeft), maxX);
    const qreal maxY = std::max<qreal>(0, area.height() - kSize - kBottomGap);
    return {std::clamp<qreal>(offset.x(), minX, maxX), std::clamp<qreal>(offset.y(), 0, maxY)};
}

void FloatingRoomWindow::keepClear(QWidget *widget)
{
    widget->setProperty(kKeepClear, true);
}

qreal FloatingRoomWindow::clearLeft(const QWidget *layer)
{
    qreal edge = 0;
    if (!layer)
        return edge;
    const QList<QWidget *> all = layer->findChildren<QWidget *>();
    for (const QWidget *w : all) {
        if (!w->property(kKeepClear).toBool() || !w->isVisible())
            continue;
        const QPoint at = w->mapTo(layer, QPoint(0, 0));
        // Only what stands at the left edge pushes the window right (the navigation rail).
        if (at.x() <= 0)
            edge = std::max<qreal>(edge, at.x() + w->width());
    }
    return edge;
}

void FloatingRoomWindow::setOffset(QPointF offset)
{
    // The offset is kept as given and clamped only when placing, so a window pushed inwards by a
    // shrinking layer returns once the layer grows again.
    m_offset = offset;
    place();
}

QWidget *FloatingRoomWindow::contentBody(QWidget *parent) const
{
    auto *body = new FloatingRoomBody(m_iconPath, m_text, parent);
    addShadow(body);
    return body;
}

void FloatingRoomWindow::place()
{
    QWidget *layer = parentWidget();
    const QSizeF area = layer ? QSizeF(layer->size()) : QSizeF(size());
    move(clampOffset(m_offset, area, clearLeft(layer)).toPoint());
}

bool FloatingRoomWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void FloatingRoomWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    m_grab = event->position();
    // The press is kept in layer coordinates for the drag threshold, while m_grab stays in box
    // coordinates for positioning the picture.
    m_pressAt = mapToParent(event->position());
}

void FloatingRoomWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed || !parentWidget())
        return;
    const QPointF at = mapToParent(event->position());
    if (!m_dragPicture) {
        // Small jitters remain a click: with a start distance of 10, a move of (4, 3) counts as 7
        // and starts nothing.
        if ((at - m_pressAt).manhattanLength() < QApplication::startDragDistance())
            return;
        m_dragPicture = contentBody(parentWidget());
        m_dragPicture->setObjectName(QStringLiteral("floatingRoomDragPicture"));
        m_dragPicture->show();
        m_dragPicture->raise();
        // Only the body is hidden; the window stays shown so that it keeps receiving the moves and
        // the release.
        m_body->hide();
    }
    m_dragPicture->move((at - m_grab).toPoint());
}

void FloatingRoomWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    m_pressed = false;
    // No picture means the threshold was never passed, so this is a click. Both signals are
    // emitted last, with no member used after them.
    if (!m_dragPicture) {
        emit clicked();
        return;
    }
    const QPointF dropped = mapToParent(event->position()) - m_grab;
    endDrag();
    QWidget *layer = parentWidget();
    m_offset = layer ? clampOffset(dropped, QSizeF(layer->size()), clearLeft(layer)) : dropped;
    place();
    emit moved(m_offset);
}

void FloatingRoomWindow::endDrag()
{
    // Deleting also clears the QPointer, which is how the next press tells that no drag is
    // running.
    delete m_dragPicture.data();
    m_body->show();
}
