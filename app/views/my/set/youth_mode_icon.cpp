/*
 * Draws youth mode's icons as vector shapes, so they fit a box of any size. The static paint()
 * does the work for a given painter and box, and the widget's paintEvent() calls it with its own
 * kind and colour. Every coordinate is a fraction of the box after a small inset, and the helpers
 * for the shield, the stroke and the slash are shared between the kinds.
 */
#include "app/views/my/set/youth_mode_icon.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

// In a box of 100 x 100 the top point lies at (50, 6), the sides run at x = 14 and x = 86, and the
// two curves meet in the tip at (50, 95). The halves mirror each other, so a change on one side
// needs its counterpart on the other.
QPainterPath youthShieldPath(const QRectF &b)
{
    const qreal w = b.width();
    const qreal h = b.height();
    QPainterPath path;
    path.moveTo(b.left() + w * 0.5, b.top() + h * 0.06);
    path.lineTo(b.left() + w * 0.86, b.top() + h * 0.2);
    path.lineTo(b.left() + w * 0.86, b.top() + h * 0.46);
    path.cubicTo(b.left() + w * 0.86, b.top() + h * 0.72, b.left() + w * 0.7, b.top() + h * 0.86,
                 b.left() + w * 0.5, b.top() + h * 0.95);
    path.cubicTo(b.left() + w * 0.3, b.top() + h * 0.86, b.left() + w * 0.14, b.top() + h * 0.72,
                 b.left() + w * 0.14, b.top() + h * 0.46);
    path.lineTo(b.left() + w * 0.14, b.top() + h * 0.2);
    path.closeSubpath();
    return path;
}

QPen youthIconStroke(const QRectF &b, const QColor &color, qreal part = 0.08)
{
    // Strokes grow with the box but stay at least 1.5 wide: at the default part a box 50 wide gets
    // 4, while one 16 wide would get 1.28 and is raised to 1.5.
    return QPen(color, std::max<qreal>(1.5, b.width() * part), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void youthDrawSlash(QPainter &p, const QRectF &b, const QColor &color)
{
    // Leaves its own pen set on the painter; callers draw the slash last.
    p.setPen(youthIconStroke(b, color));
    p.drawLine(QPointF(b.left() + b.width() * 0.12, b.top() + b.height() * 0.12),
               QPointF(b.right() - b.width() * 0.12, b.bottom() - b.height() * 0.12));
}

} // namespace

YouthModeIcon::YouthModeIcon(Kind kind, int size, QColor color, QWidget *parent)
    : QWidget(parent), m_kind(kind), m_color(color)
{
    setFixedSize(size, size);
    // Clicks on the icon pass through to the widget beneath it, such as a row that holds it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void YouthModeIcon::setKind(Kind kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    update();
}

void YouthModeIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, QRectF(rect()), m_kind, m_color);
}

void YouthModeIcon::paint(QPainter &p, const QRectF &box, Kind kind, const QColor &color)
{
    // An inset of 4% on each side leaves room for the strokes, which reach half their width beyond
    // their path: a box of 100 becomes 92.
    const QRectF b =
        box.adjusted(box.width() * 0.04, box.height() * 0.04, -box.width() * 0.04, -box.height() * 0.04);
    const qreal w = b.width();
    const qreal h = b.height();
    // The painter may belong to a caller, so its pen and brush are put back at the end.
    p.save();
    switch (kind) {
    case Kind::shieldFilled: {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(youthShieldPath(b));
        QPainterPath tick;
        tick.moveTo(b.left() + w * 0.33, b.top() + h * 0.5);
        tick.lineTo(b.left() + w * 0.46, b.top() + h * 0.63);
        tick.lineTo(b.left() + w * 0.69, b.top() + h * 0.38);
        // The tick is white whatever the icon's colour, so that colour has to contrast with white.
        p.setPen(youthIconStroke(b, Qt::white, 0.09));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
        break;
    }
    case Kind::shieldOutlined:
        p.setPen(youthIconStroke(b, color, 0.07));
        p.setBrush(Qt::NoBrush);
        p.drawPath(youthShieldPath(b));
        break;
    case Kind::moon: {
        QPainterPath disc;
        disc.addEllipse(b.adjusted(w * 0.1, h * 0.1, -w * 0.1, -h * 0.1));
        QPainterPath bite;
        // In a box of 100 the disc spans 10 to 90 both ways, and the bite spans 34 to 104 across
        // and -4 to 66 down. Subtracting it from the disc leaves a crescent open to the upper
        // right.
        bite.addEllipse(QRectF(b.left() + w * 0.34, b.top() - h * 0.04, w * 0.7, h * 0.7));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(disc.subtracted(bite));
        break;
    }
    case Kind::clock:
        p.setPen(youthIconStroke(b, color));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(b.adjusted(w * 0.08, h * 0.08, -w * 0.08, -h * 0.08));
        // The hands start at the centre: one goes straight up, the other to the lower right and
        // slightly shorter, 24 against about 22 in a box of 100.
        p.drawLine(b.center(), QPointF(b.center().x(), b.top() + h * 0.26));
        p.drawLine(b.center(), QPointF(b.left() + w * 0.68, b.top() + h * 0.62));
        break;
    case Kind::eyeOff: {
        QPainterPath eye;
        eye.moveTo(b.left() + w * 0.06, b.center().y());
        // A quadratic curve reaches only halfway to its control point: in a box of 100 the control
        // at y = 10 puts the upper lid at y = 30, and the lower lid mirrors it at y = 70.
        eye.quadTo(b.center().x(), b.top() + h * 0.1, b.right() - w * 0.06, b.center().y());
        eye.quadTo(b.center().x(), b.bottom() - h * 0.1, b.left() + w * 0.06, b.center().y());
        p.setPen(youthIconStroke(b, color));
        p.setBrush(Qt::NoBrush);
        p.drawPath(eye);
        p.drawEllipse(b.center(), w * 0.12, h * 0.12);
        youthDrawSlash(p, b, color);
        break;
    }
    case Kind::payments: {
        const QRectF note(b.left() + w * 0.06, b.top() + h * 0.22, w * 0.88, h * 0.56);
        p.setPen(youthIconStroke(b, color));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(note, w * 0.08, w * 0.08);
        p.drawEllipse(note.center(), w * 0.12, h * 0.12);
        break;
    }
    case Kind::phoneOff: {
        // Centred in the box, since 0.28 + 0.44 + 0.28 = 1 across and 0.06 + 0.88 + 0.06 = 1 down.
        // A change of width or height needs the matching offset.
        const QRectF phone(b.left() + w * 0.28, b.top() + h * 0.06, w * 0.44, h * 0.88);
        p.setPen(youthIconStroke(b, color));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(phone, w * 0.08, w * 0.08);
        p.drawLine(QPointF(phone.center().x() - w * 0.06, phone.bottom() - h * 0.12),
                   QPointF(phone.center().x() + w * 0.06, phone.bottom() - h * 0.12));
        youthDrawSlash(p, b, color);
        break;
    }
    }
    p.restore();
}
