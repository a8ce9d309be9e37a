/*
 * Paints one menu cell and turns a left-button press into at most one report of its entry. A press
 * puts m_press in the tap state and starts a timer; the timer turns it into a long press, and
 * moving too far drops it to none. Release reads that state, resets it and calls the click handler
 * only if it is still a tap. The press duration comes from one process-wide override, or from the
 * platform's style hints when none is set.
 */
#include "app/views/chat/widget/menu_item_widget.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleHints>

#include <cmath>

#include "app/utils/ui_clock.h"
#include "engine/process_state.h"

namespace {

// A function-local static is built on first use, so it is ready for any caller whatever the order
// of static initialisation.
std::optional<std::chrono::milliseconds> &longPressOverride()
{
    static std::optional<std::chrono::milliseconds> value;
    return value;
}

PROCESS_STATE_RESET("MenuItemWidget", [] { longPressOverride().reset(); });

} // namespace

MenuItemWidget::MenuItemWidget(MenuItemProvider menuItem, MenuConfig menuConfig, bool showLine,
                               ClickHandler onClick, QWidget *parent)
    : QWidget(parent), m_menuItem(std::move(menuItem)), m_menuConfig(menuConfig), m_showLine(showLine),
      m_onClick(std::move(onClick))
{
    setObjectName(QStringLiteral("MenuItemWidget"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(m_menuConfig.itemWidth, m_menuConfig.itemHeight);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(m_menuItem.title);
}

std::chrono::milliseconds MenuItemWidget::longPressDuration()
{
    if (longPressOverride())
        return *longPressOverride();
    return std::chrono::milliseconds(QGuiApplication::styleHints()->mousePressAndHoldInterval());
}

void MenuItemWidget::setLongPressDuration(std::optional<std::chrono::milliseconds> duration)
{
    longPressOverride() = duration;
}

QSize MenuItemWidget::sizeHint() const
{
    return QSize(m_menuConfig.itemWidth, m_menuConfig.itemHeight);
}

QFont MenuItemWidget::titleFont() const
{
    QFont f = font();
    f.setPixelSize(m_menuConfig.textPixelSize);
    return f;
}

QRect MenuItemWidget::titleRect() const
{
    const int titleHeight = QFontMetrics(titleFont()).height();
    const int contentHeight = kIconSize + kTitleGap + titleHeight;
    // With the default 65 high cell and a title 12 high, the content is 20 + 5 + 12 = 37, so top
    // is 14 and the title starts at 39. iconRect() repeats this sum, and the two must change
    // together.
    const int top = (height() - contentHeight) / 2;
    return QRect(0, top + kIconSize + kTitleGap, width(), titleHeight);
}

QRect MenuItemWidget::iconRect() const
{
    const int titleHeight = QFontMetrics(titleFont()).height();
    const int contentHeight = kIconSize + kTitleGap + titleHeight;
    return QRect((width() - kIconSize) / 2, (height() - contentHeight) / 2, kIconSize, kIconSize);
}

void MenuItemWidget::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
}

void MenuItemWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(rect(), m_color);
    if (m_showLine && m_menuConfig.lineColor.alpha() > 0)
        p.fillRect(QRect(width() - 1, 0, 1, height()), m_menuConfig.lineColor);
    if (!m_menuItem.image.isNull())
        m_menuItem.image.paint(&p, iconRect(), Qt::AlignCenter);
    p.setFont(titleFont());
    p.setPen(m_menuConfig.textColor);
    const QRect title = titleRect();
    // The metrics come from the painter, so setFont() has to run before the title is elided.
    p.drawText(title, Qt::AlignHCenter | Qt::AlignTop,
               p.fontMetrics().elidedText(m_menuItem.title, Qt::ElideRight, title.width()));
}

void MenuItemWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    m_press = Press::tap;
    m_pressPoint = event->position();
    setColor(Qt::transparent);
    // The number ties the timer to this press. A quick release and a second press would otherwise
    // let the first timer turn the second press into a long press too early.
    const int generation = ++m_pressGeneration;
    QPointer<MenuItemWidget> self(this);
    ui_clock::singleShot(longPressDuration(), this, [self, generation] {
        if (self && self->m_press == Press::tap && self->m_pressGeneration == generation)
            self->m_press = Press::longPress;
    });
}

void MenuItemWidget::mouseMoveEvent(QMouseEvent *event)
{
    // Once it is a long press, movement no longer cancels it.
    if (m_press != Press::tap)
        return;
    const QPointF moved = event->position() - m_pressPoint;
    // A press that wanders off before it became a long press is no gesture of this cell any more.
    if (std::hypot(moved.x(), moved.y()) > kTouchSlop || !rect().contains(event->position().toPoint()))
        m_press = Press::none;
}

void MenuItemWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    const Press press = m_press;
    m_press = Press::none;
    ++m_pressGeneration;
    if (press == Press::none)
        return;
    // Reached by long presses as well as taps, so both darken the cell; only a tap goes on to the
    // handler.
    setColor(m_menuConfig.backgroundColor);
    if (press != Press::tap || !m_onClick)
        return;
    // Copies: the grid closes the menu from here, which may delete this cell with its members.
    const ClickHandler handler = m_onClick;
    const MenuItemProvider entry = m_menuItem;
    handler(entry);
}
