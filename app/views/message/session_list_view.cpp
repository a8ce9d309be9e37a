/*
 * Turns mouse drags, touchpad swipes and sideways wheel turns into reveal fractions held by the
 * delegate, and keeps the scroll position steady while the model changes. Gestures remember a
 * cache key instead of an index, so they stay with their conversation when rows move. Model
 * changes come in pairs: the signal before a change records the first visible row and its pixel,
 * and the one after it scrolls by the distance that row travelled. Input the gesture code doesn't
 * consume goes on to the base view.
 */
#include "app/views/message/session_list_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/views/message/session_filter_model.h"
#include "app/views/message/session_row_delegate.h"

SessionListView::SessionListView(QWidget *parent)
    : RefreshListView(parent), m_delegate(new SessionRowDelegate(this))
{
    setObjectName(QStringLiteral("index-session-list"));
    setItemDelegate(m_delegate);
    setUniformItemSizes(true);
    setMouseTracking(true);
    // The view anchors reorders itself (see restoreAnchor); the kit's anchoring of inserts would hide a
    // conversation arriving at the top while the top is in view.
    setKeepsReadingPosition(false);
    setLoadMoreEnabled(false);
    connect(m_delegate, &SessionRowDelegate::avatarsChanged, viewport(), qOverload<>(&QWidget::update));
    connect(m_delegate, &RowDelegate::regionClicked, this,
            [this](const QModelIndex &index, const QString &region) {
                const QString key = index.data(SessionListModel::CacheKeyRole).toString();
                if (!key.isEmpty())
                    emit rowClicked(key, region);
            });

    m_empty = new QLabel(viewport());
    m_empty->setObjectName(QStringLiteral("index-empty-list"));
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setForegroundRole(QPalette::PlaceholderText);
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_empty->hide();
}

void SessionListView::setSessionModel(SessionFilterModel *model)
{
    // Without this the old model would go on driving the anchor, and setting the same model twice
    // would run each slot twice per change.
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    // The base view connects its own slots here. Qt calls slots in connection order, so the view
    // has taken in a change before restoreAnchor measures it.
    setModel(model);
    if (!model)
        return;
    for (auto signal :
         {&QAbstractItemModel::rowsAboutToBeInserted, &QAbstractItemModel::rowsAboutToBeRemoved})
        connect(model, signal, this, &SessionListView::captureAnchor);
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, &SessionListView::captureAnchor);
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(model, signal, this, &SessionListView::restoreAnchor);
        connect(model, signal, this, &SessionListView::syncEmpty);
    }
    connect(model, &QAbstractItemModel::layoutChanged, this, &SessionListView::restoreAnchor);
    connect(model, &QAbstractItemModel::layoutChanged, this, &SessionListView::syncEmpty);
    connect(model, &QAbstractItemModel::modelReset, this, &SessionListView::syncEmpty);
    syncEmpty();
}

void SessionListView::setEmptyText(const QString &text)
{
    m_empty->setText(text);
}

void SessionListView::syncEmpty()
{
    const bool empty = !m_model || m_model->rowCount() == 0;
    m_empty->setGeometry(emptyArea());
    m_empty->setVisible(empty);
}

// The offset is negative while the leading widget shows: at -40 the label starts at y 40, and at 0
// or more it fills the viewport.
QRect SessionListView::emptyArea() const
{
    // Below the leading widget while any of it shows.
    const int top = std::max(0, -verticalOffset());
    return viewport()->rect().adjusted(0, top, 0, 0);
}

void SessionListView::resizeEvent(QResizeEvent *event)
{
    RefreshListView::resizeEvent(event);
    m_empty->setGeometry(emptyArea());
}

void SessionListView::updateGeometries()
{
    RefreshListView::updateGeometries();
    m_empty->setGeometry(emptyArea());
}

// Scrolling the viewport carries its child widgets along, so the label is put back afterwards.
void SessionListView::scrollContentsBy(int dx, int dy)
{
    RefreshListView::scrollContentsBy(dx, dy);
    m_empty->setGeometry(emptyArea());
}

// Clears the old anchor first, so either early return leaves restoreAnchor with nothing to do. At
// the top, that is what lets an arriving row push into view.
void SessionListView::captureAnchor()
{
    m_anchor = QPersistentModelIndex();
    m_anchoring = false;
    const QScrollBar *bar = verticalScrollBar();
    if (bar->value() <= bar->minimum())
        return;
    // Positions must describe the rows as they are before the change.
    executeDelayedItemsLayout();
    const QModelIndex top = indexAt(QPoint(0, 0));
    if (!top.isValid())
        return;
    m_anchor = top;
    m_anchorTop = visualRect(top).top();
    m_anchoring = true;
}

// Scrolls by the distance the anchor row moved. If its top was at -20 and a 70-pixel row landed
// above, it is now at 50, so the bar advances by 70 and the row is back at -20. An anchor that was
// itself removed is invalid, and the bar is left alone.
void SessionListView::restoreAnchor()
{
    if (!m_anchoring)
        return;
    m_anchoring = false;
    const QPersistentModelIndex anchor = std::exchange(m_anchor, QPersistentModelIndex());
    if (!anchor.isValid())
        return;
    // A change only schedules the layout; without this call visualRect could still describe the
    // old rows.
    executeDelayedItemsLayout();
    const int moved = visualRect(anchor).top() - m_anchorTop;
    if (moved != 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + moved);
}

// Divisor for the swipe handlers, hence the floor of 1 for a viewport with no width yet.
double SessionListView::actionsWidth() const
{
    return std::max(1.0, viewport()->width() * SessionRowDelegate::kActionsShare);
}

QString SessionListView::keyAt(const QPoint &viewportPos) const
{
    return indexAt(viewportPos).data(SessionListModel::CacheKeyRole).toString();
}

void SessionListView::setRevealed(const QString &cacheKey, bool revealed)
{
    m_delegate->setReveal(cacheKey, revealed ? 1.0 : 0.0);
    viewport()->update();
}

void SessionListView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_swipe = Swipe::none;
        m_pressAt = event->position();
        m_swipeKey = keyAt(event->position().toPoint());
        // Starting from the present fraction lets an open row be dragged closed.
        m_swipeStart = m_delegate->reveal(m_swipeKey);
    }
    RefreshListView::mousePressEvent(event);
}

void SessionListView::mouseMoveEvent(QMouseEvent *event)
{
    if ((event->buttons() & Qt::LeftButton) && !m_swipeKey.isEmpty()) {
        const QPointF delta = event->position() - m_pressAt;
        // The direction is settled once per press and then kept. With a drag distance of 10, a
        // move of 12 across and 5 down is horizontal; 12 and 12 is vertical, as a tie goes to
        // scrolling.
        if (m_swipe == Swipe::none) {
            const double dx = std::abs(delta.x());
            const double dy = std::abs(delta.y());
            if (dx >= QApplication::startDragDistance() && dx > dy) {
                m_swipe = Swipe::horizontal;
                // A swipe is no tap.
                m_delegate->cancelPendingClick();
            } else if (std::max(dx, dy) >= QApplication::startDragDistance()) {
                m_swipe = Swipe::vertical;
                // Nor is a drag along the list.
                m_delegate->cancelPendingClick();
            }
        }
        if (m_swipe == Swipe::horizontal) {
            // Measured from the press point, not added up per event: with actions 200 wide, 50
            // pixels left from closed gives 0 + 50 / 200 = 0.25. Pointer overshoot is clamped by
            // setReveal.
            m_delegate->setReveal(m_swipeKey, m_swipeStart - delta.x() / actionsWidth());
            viewport()->update();
            event->accept();
            return;
        }
    }
    RefreshListView::mouseMoveEvent(event);
}

void SessionListView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_swipe == Swipe::horizontal) {
        // Lets go open past half way, else closed.
        setRevealed(m_swipeKey, m_delegate->reveal(m_swipeKey) >= 0.5);
        m_delegate->cancelPendingClick();
    }
    if (event->button() == Qt::LeftButton) {
        m_swipe = Swipe::none;
        m_swipeKey.clear();
    }
    RefreshListView::mouseReleaseEvent(event);
}

void SessionListView::wheelEvent(QWheelEvent *event)
{
    const Qt::ScrollPhase phase = event->phase();
    if (!m_wheelKey.isEmpty() && (phase == Qt::ScrollEnd || phase == Qt::ScrollMomentum)) {
        // The fingers left the touchpad: the row settles; the gesture's momentum is swallowed.
        if (phase == Qt::ScrollEnd) {
            setRevealed(m_wheelKey, m_delegate->reveal(m_wheelKey) >= 0.5);
            m_wheelKey.clear();
        }
        event->accept();
        return;
    }
    const bool pixels = !event->pixelDelta().isNull();
    const QPoint delta = pixels ? event->pixelDelta() : event->angleDelta();
    if (delta.x() != 0 && std::abs(delta.x()) > std::abs(delta.y())) {
        // A swipe in progress keeps its row even when the pointer is now over another.
        const QString key = m_wheelKey.isEmpty() ? keyAt(event->position().toPoint()) : m_wheelKey;
        if (!key.isEmpty()) {
            if (phase == Qt::NoScrollPhase) {
                // A wheel has no release to settle on: each notch opens or closes at once.
                setRevealed(key, delta.x() < 0);
            } else {
                m_wheelKey = key;
                // Angle deltas come in 120 per wheel notch, taken here as 40 pixels, so 60 moves
                // the row 20. Unlike the mouse drag, each event adds to the stored fraction.
                const double step = pixels ? delta.x() : delta.x() / 120.0 * 40.0;
                m_delegate->setReveal(key, m_delegate->reveal(key) - step / actionsWidth());
                viewport()->update();
            }
            event->accept();
            return;
        }
    }
    RefreshListView::wheelEvent(event);
}

// Positions over no row go to the base view, so the signal always carries a key.
void SessionListView::contextMenuEvent(QContextMenuEvent *event)
{
    const QString key = keyAt(event->pos());
    if (key.isEmpty()) {
        RefreshListView::contextMenuEvent(event);
        return;
    }
    emit rowMenuRequested(key, event->globalPos());
    event->accept();
}
