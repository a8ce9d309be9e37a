/*
 * Draws a popup menu as a child widget of its host and turns mouse, keyboard and application
 * events into a triggered action or a dismissal. Rows are not stored: painting, hit testing and
 * choosing work with positions in the list that entries() builds anew on each call. popup() places
 * and shows the widget, remembers the focus and puts an event filter on the whole application;
 * hideEvent() takes all that back and emits closed(), so the closing paths need only call close().
 * The widget is larger than the visible card by the shadow margin on each side, and the geometry
 * code converts between the two.
 */
#include "app/components/card_menu.h"

#include <QAction>
#include <QActionEvent>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/styles/f_style.h"

namespace {

constexpr int kCardMenuTextPadding = 16;
constexpr int kCardMenuMinCardWidth = 128;
// Space between the card's edge and its first and last entry.
constexpr int kCardMenuInnerGap = 4;
// The shadow sits a little below the card, as if lit from above.
constexpr int kCardMenuShadowDrop = 2;
// Opacity each shadow ring adds; the rings overlap, so the shadow is darkest at the card.
constexpr int kCardMenuShadowStep = 4;
// An entry's icon (the action's, when it has one) and the space between it and the text.
constexpr int kCardMenuIconSize = 20;
constexpr int kCardMenuIconGap = 10;

} // namespace

// The height is kept at 1 or more because entryAt() divides by it.
CardMenu::CardMenu(QWidget *host, int entryHeight)
    : QWidget(host), m_host(host), m_entryHeight(std::max(1, entryHeight))
{
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events come only while a button is down and the highlight would not
    // follow the pointer.
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
    // An explicit hide keeps the menu from appearing together with its host when the host is first
    // shown.
    hide();
}

CardMenu::~CardMenu()
{
    // A menu destroyed while open does not get its own hideEvent() called from the base
    // destructor, so the filter is taken off here.
    if (m_filtering)
        qApp->removeEventFilter(this);
}

QAction *CardMenu::addEntry(const QString &text)
{
    auto *action = new QAction(text, this);
    addAction(action);
    return action;
}

// Row numbers are positions in this list, so hiding an action moves the later ones up a row.
// Disabled actions keep their row.
QList<QAction *> CardMenu::entries() const
{
    QList<QAction *> shown;
    for (QAction *action : actions()) {
        if (action->isVisible() && !action->isSeparator())
            shown << action;
    }
    return shown;
}

QFont CardMenu::entryFont() const
{
    QFont f = font();
    // QFont needs a pixel size above zero, hence the floor of 1 after rounding.
    f.setPixelSize(std::max(1, int(std::lround(FStyle::fontSize14()))));
    f.setWeight(QFont::Normal);
    return f;
}

// Measured with the font that paintEvent() uses, so the widest text fits. Three entries of 48 px
// whose widest text is 100 px, without icons, give a card of 100 + 32 = 132 by 144 + 8 = 152 and a
// widget of 156 by 176.
QSize CardMenu::sizeHint() const
{
    const QFontMetrics metrics(entryFont());
    int widest = 0;
    const QList<QAction *> list = entries();
    for (const QAction *action : list)
        widest = std::max(widest, metrics.horizontalAdvance(action->text()) +
                                      (action->icon().isNull() ? 0 : kCardMenuIconSize + kCardMenuIconGap));
    const int cardWidth = std::max(kCardMenuMinCardWidth, widest + 2 * kCardMenuTextPadding);
    const int cardHeight = int(list.size()) * m_entryHeight + 2 * kCardMenuInnerGap;
    return QSize(cardWidth + 2 * kShadowMargin, cardHeight + 2 * kShadowMargin);
}

QRect CardMenu::cardRect() const
{
    return rect().adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
}

QRect CardMenu::globalCardRect() const
{
    const QRect card = cardRect();
    return QRect(mapToGlobal(card.topLeft()), card.size());
}

QRect CardMenu::entryRect(const QAction *action) const
{
    // The cast only lets indexOf() compare pointers; the action is not changed.
    const int at = int(entries().indexOf(const_cast<QAction *>(action)));
    if (at < 0)
        return QRect();
    const QRect card = cardRect();
    return QRect(card.left(), card.top() + kCardMenuInnerGap + at * m_entryHeight, card.width(),
                 m_entryHeight);
}

int CardMenu::entryAt(const QPoint &pos) const
{
    const QRect card = cardRect();
    if (!card.contains(pos))
        return -1;
    const int y = pos.y() - card.top() - kCardMenuInnerGap;
    // Checked before dividing, since integer division rounds toward zero: in the gap above the
    // rows, -3 / 48 would give row 0.
    if (y < 0)
        return -1;
    const int at = y / m_entryHeight;
    // The gap below the last row lands here: with three rows of 48 px, y = 145 gives 3, which is
    // no entry.
    return at < entries().size() ? at : -1;
}

void CardMenu::popup(const QPoint &globalPos, Qt::Alignment alignment, const QRect &area)
{
    if (!m_host)
        return;
    QWidget *host = m_host;
    const QSize whole = sizeHint();
    // Placement is worked out for the card alone; the shadow is added back when the geometry is
    // set.
    const QSize card = whole - QSize(2 * kShadowMargin, 2 * kShadowMargin);
    const QRect hostArea = QRect(host->mapToGlobal(QPoint(0, 0)), host->size())
                               .adjusted(kEdgeGap, kEdgeGap, -kEdgeGap, -kEdgeGap);
    QRect bounds =
        area.isEmpty() ? hostArea : area.adjusted(kEdgeGap, kEdgeGap, -kEdgeGap, -kEdgeGap) & hostArea;
    // An area too small for the card, or one that misses the host and so intersects to nothing,
    // gives way to the whole host.
    if (bounds.width() < card.width() || bounds.height() < card.height())
        bounds = hostArea;
    // In a host 400 px wide at x = 0, bounds run from 4 to 395. A 132 px card asked for at x = 350
    // moves to 395 + 1 - 132 = 264; the 1 is there because QRect::right() is the last pixel
    // inside.
    QPoint corner = (alignment & Qt::AlignRight) ? globalPos - QPoint(card.width(), 0) : globalPos;
    // Moved back in as far as it must; a host smaller than the card keeps the card's top-left inside.
    corner.setX(std::max(bounds.left(), std::min(corner.x(), bounds.right() + 1 - card.width())));
    corner.setY(std::max(bounds.top(), std::min(corner.y(), bounds.bottom() + 1 - card.height())));
    // The widget starts one shadow margin up and left of the card. A card 4 px from the host's
    // edge therefore has the outer part of its shadow clipped by the host.
    setGeometry(QRect(host->mapFromGlobal(corner) - QPoint(kShadowMargin, kShadowMargin), whole));

    m_current = -1;
    m_pressed = -1;
    // Moving a menu that is already open must not record the menu itself as the widget to give the
    // focus back to.
    if (!isVisible())
        m_focusBefore = QApplication::focusWidget();
    m_windowWasActive = window()->isActiveWindow();
    show();
    raise();
    setFocus(Qt::PopupFocusReason);
    if (!m_filtering) {
        qApp->installEventFilter(this);
        m_filtering = true;
    }
}

void CardMenu::choose(int entry)
{
    const QList<QAction *> list = entries();
    // Return with nothing highlighted arrives as -1. Neither that nor a disabled entry closes the
    // menu.
    if (entry < 0 || entry >= list.size())
        return;
    QPointer<QAction> action = list.at(entry);
    if (!action->isEnabled())
        return;
    // Closed first: what the action does may open another menu or delete this one.
    close();
    if (action)
        action->trigger();
}

void CardMenu::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inward puts the 1 px border on whole pixels, which keeps it sharp under
    // antialiasing.
    const QRectF card = QRectF(cardRect()).adjusted(0.5, 0.5, -0.5, -0.5);

    painter.setPen(Qt::NoPen);
    // Just below the card all 12 rings overlap; just above it the two smallest have dropped behind
    // the card, leaving 10, so the shadow is lighter there.
    for (int ring = kShadowMargin; ring >= 1; --ring) {
        const QRectF shadow =
            card.adjusted(-ring, -ring + kCardMenuShadowDrop, ring, ring + kCardMenuShadowDrop);
        painter.setBrush(QColor(0, 0, 0, kCardMenuShadowStep));
        painter.drawRoundedRect(shadow, kCornerRadius + ring, kCornerRadius + ring);
    }

    painter.setBrush(palette().color(QPalette::Base));
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawRoundedRect(card, kCornerRadius, kCornerRadius);

    const QList<QAction *> list = entries();
    painter.setFont(entryFont());
    for (int i = 0; i < list.size(); ++i) {
        const QRect row = entryRect(list.at(i));
        // The keyboard and the pointer can make a disabled entry current, but it gets no
        // highlight.
        if (i == m_current && list.at(i)->isEnabled()) {
            QPainterPath highlight;
            highlight.addRoundedRect(QRectF(row).adjusted(4, 0, -4, 0), kCornerRadius - 2, kCornerRadius - 2);
            // A tint of the text colour reads on the light and the dark card alike.
            QColor tint = palette().color(QPalette::Text);
            tint.setAlpha(22);
            painter.fillPath(highlight, tint);
        }
        QColor text = palette().color(QPalette::Text);
        if (!list.at(i)->isEnabled())
            text = palette().color(QPalette::PlaceholderText);
        QRect textBox = row.adjusted(kCardMenuTextPadding, 0, -kCardMenuTextPadding, 0);
        if (const QIcon icon = list.at(i)->icon(); !icon.isNull()) {
            // The 1 makes up for QRect::center() rounding down: a row from y = 0 with height 48
            // has its centre at 23, so the icon starts at 23 - 10 + 1 = 14 and leaves 14 px above
            // and below.
            const QRect iconBox(textBox.left(), row.center().y() - kCardMenuIconSize / 2 + 1,
                                kCardMenuIconSize, kCardMenuIconSize);
            icon.paint(&painter, iconBox, Qt::AlignCenter,
                       list.at(i)->isEnabled() ? QIcon::Normal : QIcon::Disabled);
            textBox.setLeft(iconBox.right() + 1 + kCardMenuIconGap);
        }
        painter.setPen(text);
        painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, list.at(i)->text());
    }
}

void CardMenu::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton ? entryAt(event->position().toPoint()) : -1;
    event->accept();
}

void CardMenu::mouseMoveEvent(QMouseEvent *event)
{
    const int at = entryAt(event->position().toPoint());
    if (at != m_current) {
        m_current = at;
        update();
    }
}

void CardMenu::mouseReleaseEvent(QMouseEvent *event)
{
    const int at = entryAt(event->position().toPoint());
    // Cleared on the release of whichever button, and before choose() runs. Pressing one entry and
    // letting go over another chooses nothing.
    const int pressed = std::exchange(m_pressed, -1);
    if (event->button() == Qt::LeftButton && at >= 0 && at == pressed)
        choose(at);
    event->accept();
}

void CardMenu::leaveEvent(QEvent *)
{
    if (m_current >= 0) {
        m_current = -1;
        update();
    }
}

void CardMenu::keyPressEvent(QKeyEvent *event)
{
    const int count = int(entries().size());
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (count > 0) {
            const int step = event->key() == Qt::Key_Down ? 1 : -1;
            // Adding count keeps the remainder from going negative. With three entries, Up from 0
            // gives (0 - 1 + 3) % 3 = 2 and Down from 2 gives 0; with none current, Down starts at
            // the first and Up at the last.
            m_current = m_current < 0 ? (step > 0 ? 0 : count - 1) : (m_current + step + count) % count;
            update();
        }
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        choose(m_current);
        return;
    default:
        // Accepted so that other keys do not travel on to the host while the menu has the focus.
        event->accept();
        return;
    }
}

void CardMenu::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_filtering) {
        qApp->removeEventFilter(this);
        m_filtering = false;
    }
    m_current = -1;
    m_pressed = -1;
    // The focus goes back only if the menu still has it or nobody does; a widget that took it in
    // the meantime keeps it.
    if (m_focusBefore && (!QApplication::focusWidget() || QApplication::focusWidget() == this))
        m_focusBefore->setFocus(Qt::PopupFocusReason);
    m_focusBefore = nullptr;
    // Emitted last, so slots find the filter removed and the rows and focus already reset.
    emit closed();
}

void CardMenu::actionEvent(QActionEvent *event)
{
    QWidget::actionEvent(event);
    if (isVisible())
        update();
}

// Sits on the application, so it sees the events of other widgets too; false lets an event go on
// to its receiver.
bool CardMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (!isVisible())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (globalCardRect().contains(mouse->globalPosition().toPoint()))
            return false;
        // A press outside dismisses the menu and does nothing else.
        close();
        return true;
    }
    case QEvent::Wheel: {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        if (!globalCardRect().contains(wheel->globalPosition().toPoint()))
            close();
        // The wheel event still reaches the widget under the pointer, so the page scrolls as the
        // menu closes.
        return false;
    }
    case QEvent::Resize:
        if (watched == m_host)
            close();
        return false;
    case QEvent::WindowDeactivate:
        // A menu opened while its window was inactive is not closed by this event.
        if (m_windowWasActive && watched == window())
            close();
        return false;
    default:
        return false;
    }
}
