/*
 * Keeps a chosen row index and draws the rows around it, so that moving the choice moves the whole
 * column. Wheel, drag, click and keys all end in setCurrentIndex(), which clamps, repaints and
 * emits only on a real change. A drag also keeps a pixel offset, which rowRect() and rowAt() both
 * take into account so that drawing and hit testing agree; letting go clears it, and the wheel
 * snaps to the row.
 */
#include "app/components/wheel_picker.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "app/theme/theme_manager.h"

namespace {

// A press that moves less than this is a click on a row, not a drag.
constexpr int kWheelClickSlop = 4;
constexpr int kWheelNotch = 120;

} // namespace

// The row height serves as a divisor in painting, hit testing and dragging, hence at least 1.
WheelPicker::WheelPicker(int rowHeight, QWidget *parent)
    : QWidget(parent), m_rowHeight(std::max(1, rowHeight))
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void WheelPicker::setItems(const QStringList &items, int current)
{
    m_items = items;
    // -1 stands for no rows; otherwise the index lies within the list. currentText() relies on
    // this when it reads the list.
    m_current = m_items.isEmpty() ? -1 : std::clamp(current, 0, int(m_items.size()) - 1);
    m_dragRest = 0;
    updateGeometry();
    update();
}

QString WheelPicker::currentText() const
{
    return m_current >= 0 ? m_items.at(m_current) : QString();
}

int WheelPicker::clamp(int index) const
{
    return m_items.isEmpty() ? -1 : std::clamp(index, 0, int(m_items.size()) - 1);
}

void WheelPicker::setCurrentIndexSilently(int index)
{
    m_current = clamp(index);
    update();
}

void WheelPicker::setCurrentIndex(int index)
{
    // Clamping comes before the comparison, so a step past either end changes nothing and emits
    // nothing.
    const int next = clamp(index);
    if (next == m_current)
        return;
    m_current = next;
    update();
    emit currentIndexChanged(m_current);
}

QRect WheelPicker::rowRect(int index) const
{
    const int middleTop = (height() - m_rowHeight) / 2;
    // With height 180 and rows of 36 the middle band starts at 72. If row 3 is chosen, row 4
    // starts at 108, or at 98 while the drag offset is 10.
    return QRect(0, middleTop + (index - m_current) * m_rowHeight - m_dragRest, width(), m_rowHeight);
}

int WheelPicker::rowAt(const QPoint &pos) const
{
    if (m_items.isEmpty() || !rect().contains(pos))
        return -1;
    const int middleTop = (height() - m_rowHeight) / 2;
    const int offset = pos.y() - middleTop + m_dragRest;
    // Rounding down matters above the band: 2 pixels over it, -2 / 36 must give -1, the row
    // before, where integer division would give 0.
    const int index = m_current + int(std::floor(double(offset) / m_rowHeight));
    return index >= 0 && index < count() ? index : -1;
}

QSize WheelPicker::sizeHint() const
{
    const QFontMetrics metrics(font());
    int widest = 0;
    // The widths of a long column are alike; measuring a few keeps a 366-day column cheap.
    for (int i = 0; i < std::min<int>(count(), 32); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(m_items.at(i)));
    return QSize(widest + 24, m_rowHeight * kVisibleRows);
}

QSize WheelPicker::minimumSizeHint() const
{
    return QSize(40, m_rowHeight * kVisibleRows);
}

void WheelPicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor text = ThemeManager::currentTextColor();
    const int middleTop = (height() - m_rowHeight) / 2;
    QColor band = text;
    band.setAlphaF(0.06);
    painter.fillRect(QRect(0, middleTop, width(), m_rowHeight), band);
    if (m_items.isEmpty())
        return;
    // One more row than fits is taken on each side, so that rows cut by the edge, or pulled in by
    // a drag, are drawn too. Clamping keeps both ends inside the list.
    const int first = clamp(m_current - (middleTop + m_dragRest) / m_rowHeight - 1);
    const int last = clamp(m_current + (height() - middleTop + m_dragRest) / m_rowHeight + 1);
    const double reach = height() / 2.0;
    for (int i = first; i <= last; ++i) {
        const QRect row = rowRect(i);
        const double distance = std::abs(row.center().y() - height() / 2.0);
        QColor color = text;
        // Opacity falls from about 1 in the middle to 0.25 for a row centred on the edge; rows
        // centred further out stop at 0.15.
        color.setAlphaF(std::clamp(1.0 - 0.75 * distance / reach, 0.15, 1.0));
        QFont rowFont = font();
        rowFont.setPixelSize(i == m_current && m_dragRest == 0 ? 17 : 15);
        painter.setFont(rowFont);
        painter.setPen(color);
        painter.drawText(row, Qt::AlignCenter, m_items.at(i));
    }
}

void WheelPicker::wheelEvent(QWheelEvent *event)
{
    m_wheelRest += event->angleDelta().y();
    const int steps = m_wheelRest / kWheelNotch;
    if (steps != 0) {
        // The remainder is kept for fine-grained devices: three deltas of 50 add up to 150, which
        // moves one row and leaves 30.
        m_wheelRest -= steps * kWheelNotch;
        // Turning the wheel away from oneself (a negative delta) brings the later rows up.
        setCurrentIndex(m_current - steps);
    }
    event->accept();
}

void WheelPicker::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_items.isEmpty()) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_dragged = false;
    m_pressPos = event->position().toPoint();
    // Drag distances are counted from this row, not from the current one, which changes during the
    // drag.
    m_pressIndex = m_current;
    m_dragRest = 0;
    event->accept();
}

void WheelPicker::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const int moved = m_pressPos.y() - event->position().toPoint().y();
    // The threshold counts only until the drag has begun; after that, moving back close to the
    // start still has to be followed.
    if (!m_dragged && std::abs(moved) < kWheelClickSlop)
        return;
    m_dragged = true;
    // The row nearest to the middle becomes the choice as the pointer goes; the rest is drawn as offset.
    const int rows = int(std::lround(double(moved) / m_rowHeight));
    const int target = clamp(m_pressIndex + rows);
    // Pulled up by 50 with rows of 36, the choice moves one row on and 14 pixels remain. At the
    // ends of the list the target stops, and the clamp below limits the overshoot to half a row.
    const int rest = moved - (target - m_pressIndex) * m_rowHeight;
    m_dragRest = std::clamp(rest, -m_rowHeight / 2, m_rowHeight / 2);
    setCurrentIndex(target);
    // setCurrentIndex() does not repaint while the row stays the same, but the offset may have
    // changed.
    update();
    event->accept();
}

void WheelPicker::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    m_dragRest = 0;
    // A press that never became a drag chooses the row under the pointer. Outside the widget or
    // the list rowAt() gives -1, and the choice stays.
    if (!m_dragged) {
        const int row = rowAt(event->position().toPoint());
        if (row >= 0)
            setCurrentIndex(row);
    }
    update();
    event->accept();
}

void WheelPicker::keyPressEvent(QKeyEvent *event)
{
    // A page is four rows when five are visible, so one row of the old view stays in sight.
    const int page = kVisibleRows - 1;
    switch (event->key()) {
    case Qt::Key_Up:
        setCurrentIndex(m_current - 1);
        break;
    case Qt::Key_Down:
        setCurrentIndex(m_current + 1);
        break;
    case Qt::Key_PageUp:
        setCurrentIndex(m_current - page);
        break;
    case Qt::Key_PageDown:
        setCurrentIndex(m_current + page);
        break;
    case Qt::Key_Home:
        setCurrentIndex(0);
        break;
    case Qt::Key_End:
        // Without rows this passes -1, which is also the current index then, so nothing is
        // emitted.
        setCurrentIndex(count() - 1);
        break;
    default:
        QWidget::keyPressEvent(event);
        // Other keys are left to the base class and not accepted here, so a parent can still
        // handle them.
        return;
    }
    event->accept();
}
