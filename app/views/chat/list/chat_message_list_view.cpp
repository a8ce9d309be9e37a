/*
 * Lays out, paints and scrolls rows of differing heights, asking the delegate for the sizes of
 * rows near the screen and using an estimate for the rest. The position is m_top, the content
 * depth at the viewport's upper edge. Most changes go the same way: anchor() names what must stay
 * put, the heights or the viewport change, and restore() measures, places m_top and syncs the
 * scroll bar. Wheel, touchpad and drag input meet in scrollByPixels(), where movement past an end
 * gathers into a pull that can start the loader.
 */
#include "app/views/chat/list/chat_message_list_view.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>

#include "app/components/list/row_delegate.h"
#include "app/components/spin_kit_circle.h"
#include "app/utils/detached_task.h"
#include "app/utils/ui_clock.h"

// QListView keeps a layout of its own (every row's rectangle, built by asking every row for its size). This
// view never lets it run: each geometry entry point QListView overrides is overridden here and goes to
// QAbstractItemView directly.

ChatMessageListView::ChatMessageListView(QWidget *parent) : QListView(parent)
{
    // The scroll bar counts pixels of content depth, so its value and m_top can stand for each
    // other in syncScrollBar() and scrollContentsBy().
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With auto scroll on, the base view would scroll by itself when the current row changes or
    // the mouse nears an edge; here a drag is itself the scrolling.
    setAutoScroll(false);
    setUniformItemSizes(false);
    // Ease-in: a cubic Bézier through (0.42, 0) and (1, 1), slow at the start and at full speed at the end.
    m_easeIn = QEasingCurve(QEasingCurve::BezierSpline);
    m_easeIn.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(1.0, 1.0), QPointF(1.0, 1.0));
    m_animationTimer.setTimerType(Qt::PreciseTimer);
    m_animationTimer.setInterval(kAnimationFrame);
    connect(&m_animationTimer, &QTimer::timeout, this, &ChatMessageListView::animationStep);
    // Starts out completed, so that awaiting it before the first animation does not wait for a run
    // that was never begun.
    m_animationDone.complete();
    // Grabbing the slider takes over; otherwise the next animation frame would move the list away
    // from under the mouse.
    connect(verticalScrollBar(), &QScrollBar::sliderPressed, this, [this] { stopAnimation(); });
}

ChatMessageListView::~ChatMessageListView()
{
    // Whoever awaits the scroll to the newest row goes on.
    m_animationDone.complete();
}

void ChatMessageListView::setModel(QAbstractItemModel *model)
{
    if (QAbstractItemModel *old = this->model())
        disconnect(old, nullptr, this, nullptr);
    QAbstractItemView::setModel(model);
    // All rows begin with the default estimate and get their real height once measureVisible()
    // reaches them.
    m_heights.reset(model ? model->rowCount(rootIndex()) : 0, kDefaultRowEstimate);
    m_measuredSum = 0;
    m_measuredRows = 0;
    m_top = 0;
    // Until the first real layout anchor() answers with the newest end, whatever m_top is, so the
    // list opens at its newest row.
    m_openAtNewest = true;
    m_laidOut = false;
    if (model) {
        // QAbstractItemView has virtual hooks for inserted rows, rows about to go and changed
        // data, but none for rows already gone or for a reset about to happen, so these are
        // connected here.
        connect(model, &QAbstractItemModel::rowsRemoved, this, &ChatMessageListView::onRowsRemoved);
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &ChatMessageListView::onAboutToReset);
        connect(model, &QAbstractItemModel::modelReset, this, &ChatMessageListView::onReset);
    }
    relayout();
}

// --- Geometry ---

int ChatMessageListView::viewportHeightNow() const
{
    return viewport()->height();
}

// The largest m_top, at which the newest row touches the bottom edge: content of 1500 in a
// viewport of 600 gives 900. Content that fits gives 0, never a negative value.
int ChatMessageListView::maxTop() const
{
    const qint64 room = contentHeight() - viewportHeightNow();
    return int(std::max<qint64>(0, room));
}

// The empty space above the rows of a list shorter than its viewport: content of 200 in 600 gives
// 400, which puts the rows at the bottom. It is above 0 just when maxTop() is 0, so lead and
// scrolling do not mix.
int ChatMessageListView::lead() const
{
    if (m_shrinkWrap)
        return 0;
    return int(std::max<qint64>(0, viewportHeightNow() - contentHeight()));
}

// The content depth shown at screen y 0. It goes negative when the content starts further down: at
// m_top 0 a pull of 30 past the oldest end gives -30.
int ChatMessageListView::verticalOffset() const
{
    return int(m_top) - lead() - m_overscroll;
}

int ChatMessageListView::firstVisibleRow() const
{
    if (m_heights.count() == 0)
        return -1;
    // The screen y of row 0's upper edge; negated, it is how deep into the rows the viewport
    // begins. With no band or lead and m_top at 250, rowsTop is -250, and among rows of 100 each
    // the first visible one is row 2.
    const qint64 rowsTop = bandHeight() - m_top + lead() + m_overscroll;
    const qint64 depth = std::max<qint64>(0, -rowsTop);
    if (depth >= m_heights.total() || rowsTop >= viewportHeightNow())
        return -1;
    return m_heights.rowAt(depth);
}

int ChatMessageListView::lastVisibleRow() const
{
    const int first = firstVisibleRow();
    if (first < 0)
        return -1;
    const qint64 rowsTop = bandHeight() - m_top + lead() + m_overscroll;
    const qint64 depth = viewportHeightNow() - 1 - rowsTop;
    // The depth of the viewport's last pixel line is capped at the last row, so a list that ends
    // above the bottom edge gives its final row. With rowsTop -250 and a viewport of 600 the depth
    // is 849, which is row 8 among rows of 100.
    return std::max(first, m_heights.rowAt(std::min<qint64>(depth, m_heights.total() - 1)));
}

QRect ChatMessageListView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.parent() != rootIndex() || index.row() >= m_heights.count())
        return QRect();
    const qint64 y = screenYOfContent(rowContentTop(index.row()));
    // Half the int range leaves room for QRect to add the height without overflowing when a row
    // lies extremely far off screen.
    return QRect(0, int(std::clamp<qint64>(y, INT_MIN / 2, INT_MAX / 2)), viewport()->width(),
                 m_heights.height(index.row()));
}

QModelIndex ChatMessageListView::indexAt(const QPoint &point) const
{
    if (!model() || m_heights.count() == 0)
        return QModelIndex();
    // Depth is counted from the upper edge of row 0, so the loading band, the lead and the space
    // after the last row give an invalid index.
    const qint64 depth = qint64(point.y()) - screenYOfContent(bandHeight());
    if (depth < 0 || depth >= m_heights.total() || point.x() < 0 || point.x() >= viewport()->width())
        return QModelIndex();
    return model()->index(m_heights.rowAt(depth), modelColumn(), rootIndex());
}

QSize ChatMessageListView::viewportSizeHint() const
{
    // The cap keeps a long history from asking for a widget as tall as all its rows.
    return QSize(viewport()->width(), int(std::min<qint64>(contentHeight(), 4096)));
}

// Chooses what must stay in place over a change: the newest end (an Anchor as made) when the list
// is there, else one row with its depth on screen. It has to be called before m_heights or the
// viewport is altered, since it reads the current positions.
ChatMessageListView::Anchor ChatMessageListView::anchor() const
{
    Anchor a;
    if (!m_laidOut) {
        if (m_openAtNewest)
            return a;
    } else if (m_top >= maxTop()) {
        // The newest end holds while a newer page is being pulled in: those rows must not push the
        // ones being read out of view.
        if (!(m_loading && m_loadingDirection == 3))
            return a;
    }
    const int first = firstVisibleRow();
    if (first < 0) {
        // With no row on screen there is nothing to hold on to; place() then just keeps m_top
        // within its range.
        a.kind = Anchor::Kind::top;
        return a;
    }
    const int last = lastVisibleRow();
    // A row measured before is where the reader's eye is; a row just scrolled into view is an estimate.
    // Rows that start on screen come before one cut at the top: a row above the reader may change its
    // height (its time header goes when an older page lands above it) and must not pull the rows being read.
    int chosen = -1;
    for (int row = first; row <= last && chosen < 0; ++row) {
        if (m_heights.isMeasured(row) && rowContentTop(row) - m_top >= 0)
            chosen = row;
    }
    for (int row = first; row <= last && chosen < 0; ++row) {
        if (m_heights.isMeasured(row))
            chosen = row;
    }
    // Nothing on screen has been measured yet, so the first visible row has to do, estimate or
    // not.
    if (chosen < 0)
        chosen = first;
    a.kind = Anchor::Kind::row;
    a.row = chosen;
    // Relative to m_top alone, without lead and overscroll, because place() inverts exactly this.
    // A row at depth 500 with m_top 450 has screenY 50; when 300 pixels of rows arrive above it,
    // its depth is 800 and m_top becomes 750.
    a.screenY = rowContentTop(chosen) - m_top;
    return a;
}

// Turns an anchor into m_top using the heights known at this moment. It may run again after each
// measuring pass with the same anchor, and each branch ends within 0 and maxTop().
void ChatMessageListView::place(const Anchor &a)
{
    switch (a.kind) {
    case Anchor::Kind::newest:
        m_top = maxTop();
        return;
    case Anchor::Kind::top:
        // This kind keeps the current m_top; callers that mean the oldest end set m_top to 0
        // first, as jumpTo() and showBand() do.
        m_top = std::clamp<qint64>(m_top, 0, maxTop());
        return;
    case Anchor::Kind::offset:
        // Counted from the newest end: at maxTop() 900 an offset of 200 gives 700, and if
        // measuring raises maxTop() to 1000 the same anchor gives 800.
        m_top = std::clamp<qint64>(maxTop() - a.offset, 0, maxTop());
        return;
    case Anchor::Kind::row:
        if (a.row < 0 || a.row >= m_heights.count()) {
            m_top = std::clamp<qint64>(m_top, 0, maxTop());
            return;
        }
        m_top = std::clamp<qint64>(rowContentTop(a.row) - a.screenY, 0, maxTop());
        return;
    }
}

// The mean height of the rows measured so far, rounded down: three rows with a sum of 250 give 83.
// With nothing measured the last known mean answers, so there is no division by zero.
int ChatMessageListView::estimate() const
{
    return m_measuredRows > 0 ? int(m_measuredSum / m_measuredRows) : m_lastEstimate;
}

void ChatMessageListView::forgetStatistics()
{
    // Must be saved before the sums are cleared, as estimate() falls back to it from then on.
    m_lastEstimate = estimate();
    m_measuredSum = 0;
    m_measuredRows = 0;
}

// Asks the delegate for the row's height at the current viewport width and records it. The height
// in the option's rectangle is 0 because it is the answer, not an input.
int ChatMessageListView::measure(int row)
{
    QAbstractItemDelegate *delegate = itemDelegateForIndex(model()->index(row, modelColumn(), rootIndex()));
    if (!delegate)
        return m_heights.height(row);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = QRect(0, 0, viewport()->width(), 0);
    const QModelIndex index = model()->index(row, modelColumn(), rootIndex());
    ++m_measureCalls;
    // At least one pixel, so that a delegate answering 0, or -1 from an invalid size, cannot give
    // a row that takes up no depth.
    const int height = std::max(1, delegate->sizeHint(option, index).height());
    // A row enters the mean when it passes from estimated to measured. Without this test the rows
    // on screen, measured again with each paint, would outweigh the others.
    if (!m_heights.isMeasured(row)) {
        m_measuredSum += height;
        ++m_measuredRows;
    }
    m_heights.setMeasured(row, height);
    return height;
}

// Measures the rows on screen and tells whether a height came out different. True means that
// positions have moved and the caller has to place its anchor again; an estimate that proves right
// counts as no change.
bool ChatMessageListView::measureVisible()
{
    // A hidden list has no size worth measuring at yet.
    if (!model() || !isVisible() || viewport()->width() <= 0 || viewportHeightNow() <= 0)
        return false;
    const int first = firstVisibleRow();
    if (first < 0)
        return false;
    bool changed = false;
    // Walk down from the first row on screen; heights corrected on the way move the rows below them, so
    // the end is checked against the corrected positions.
    const qint64 bottom = viewportHeightNow();
    for (int row = first; row < m_heights.count(); ++row) {
        if (screenYOfContent(rowContentTop(row)) >= bottom)
            break;
        const int before = m_heights.height(row);
        if (measure(row) != before)
            changed = true;
    }
    return changed;
}

// The common end of layout changes: place the anchor, measure what that brings into view, and
// repeat until the heights hold. It is not reentrant; a nested call drops its own anchor and makes
// the running one go round again with the first.
void ChatMessageListView::restore(const Anchor &a)
{
    if (m_inLayout) {
        // A resize from inside the layout (the scroll bar came or went): the running layout goes round again.
        m_relayoutWanted = true;
        return;
    }
    m_inLayout = true;
    // Showing or hiding the scroll bar can change the viewport's width, which changes row heights
    // and perhaps the need for the bar. The limit ends such a to and fro.
    for (int round = 0; round < 3; ++round) {
        m_relayoutWanted = false;
        if (viewport()->width() != m_layoutWidth) {
            // Heights hold for one width; at another the old ones serve as estimates.
            m_layoutWidth = viewport()->width();
            m_heights.forgetMeasurements();
            forgetStatistics();
        }
        place(a);
        // Each pass measures the rows the last one brought into view; a handful of passes settles it.
        for (int pass = 0; pass < 16; ++pass) {
            if (!measureVisible())
                break;
            place(a);
        }
        place(a);
        // May resize the viewport, which comes back through resizeEvent() as a nested call and
        // sets m_relayoutWanted.
        syncScrollBar();
        if (!m_relayoutWanted && viewport()->width() == m_layoutWidth)
            break;
    }
    // A layout made while hidden or without a size does not count: hasPosition stays false and a
    // list due to open at its newest row still does so when shown.
    if (isVisible() && viewportHeightNow() > 0 && viewport()->width() > 0) {
        m_laidOut = true;
        m_openAtNewest = false;
    }
    placeBand();
    viewport()->update();
    m_inLayout = false;
    // Emitted after m_inLayout is cleared, so that a receiver which calls back, say to
    // setShrinkWrap(), gets a layout of its own instead of being put off.
    emitMetricsIfChanged();
}

void ChatMessageListView::syncScrollBar()
{
    QScrollBar *bar = verticalScrollBar();
    // Set before the range, because setRange() may already move the value and so reach
    // scrollContentsBy(). The range goes before the value, which the bar would otherwise clamp to
    // the old range.
    m_syncingBar = true;
    bar->setRange(0, maxTop());
    bar->setPageStep(std::max(1, viewportHeightNow()));
    bar->setSingleStep(kWheelLineStep);
    bar->setValue(int(m_top));
    m_syncingBar = false;
}

void ChatMessageListView::emitMetricsIfChanged()
{
    const int height = viewportHeightNow();
    const int extent = maxTop();
    // Layouts run far more often than these two numbers change; without this check receivers would
    // hear of each scroll step.
    if (height == m_lastViewportHeight && extent == m_lastMaxTop)
        return;
    m_lastViewportHeight = height;
    m_lastMaxTop = extent;
    emit metricsChanged();
}

void ChatMessageListView::placeBand()
{
    if (!m_band)
        return;
    // The band sits at content depth 0, above row 0, and so scrolls away with the rows.
    m_band->setGeometry(0, int(screenYOfContent(0)), viewport()->width(), kLoadingBandHeight);
}

void ChatMessageListView::jumpTo(qreal offset)
{
    // Before the first layout this makes anchor() go by m_top instead of answering with the newest
    // end.
    m_openAtNewest = false;
    const qint64 wanted = qint64(std::llround(offset));
    Anchor a;
    if (wanted <= 0) {
        a.kind = Anchor::Kind::newest;
    } else if (wanted >= maxTop()) {
        // The oldest end stays the oldest end while the rows there are measured.
        a.kind = Anchor::Kind::top;
        m_top = 0;
    } else {
        // The distance from the newest end is what was asked for; rows measured on the way do not change it.
        a.kind = Anchor::Kind::offset;
        a.offset = wanted;
    }
    restore(a);
}

void ChatMessageListView::setShrinkWrap(bool shrinkWrap)
{
    if (m_shrinkWrap == shrinkWrap)
        return;
    // Taken before the flag flips, since lead() and with it the visible rows depend on it.
    const Anchor a = anchor();
    m_shrinkWrap = shrinkWrap;
    restore(a);
}

void ChatMessageListView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid() || index.row() >= m_heights.count())
        return;
    const int row = index.row();
    // Measured first, because the bottom and centre positions are worked out from the row's height
    // and an estimate would put it off the mark.
    measure(row);
    const int height = m_heights.height(row);
    const qint64 viewportHeight = viewportHeightNow();
    const qint64 rowTop = rowContentTop(row);
    Anchor a;
    a.kind = Anchor::Kind::row;
    a.row = row;
    switch (hint) {
    case PositionAtTop:
        a.screenY = 0;
        break;
    case PositionAtBottom:
        a.screenY = viewportHeight - height;
        break;
    case PositionAtCenter:
        a.screenY = (viewportHeight - height) / 2;
        break;
    case EnsureVisible:
    default: {
        const qint64 screenY = rowTop - m_top;
        if (screenY >= 0 && screenY + height <= viewportHeight)
            return;
        // Moves as little as needed: a row cut at the top goes to the top edge, one cut at the
        // bottom to the bottom edge. In a viewport of 600, a row of 80 at screen y 560 ends up at
        // 520.
        a.screenY = screenY < 0 ? 0 : viewportHeight - height;
        break;
    }
    }
    restore(a);
}

QModelIndex ChatMessageListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const int count = m_heights.count();
    if (!model() || count == 0)
        return QModelIndex();
    const QModelIndex current = currentIndex();
    // Without a current row the keys start from the last row on screen, which is near where the
    // reader is.
    int row = current.isValid() ? current.row() : std::max(0, lastVisibleRow());
    // One less than the rows on screen, so that a page step keeps one of them in sight: rows 4 to
    // 9 give a step of 5.
    const int page = std::max(1, lastVisibleRow() - firstVisibleRow());
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        row -= 1;
        break;
    case MoveDown:
    case MoveNext:
        row += 1;
        break;
    case MovePageUp:
        row -= page;
        break;
    case MovePageDown:
        row += page;
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = count - 1;
        break;
    default:
        break;
    }
    return model()->index(std::clamp(row, 0, count - 1), modelColumn(), rootIndex());
}

// Selects whole rows by the rectangle's vertical span; its horizontal extent does not matter, as
// both lookups are made at x 0. An edge that meets no row stands for the first or the last row.
void ChatMessageListView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    if (!selectionModel() || !model())
        return;
    const QRect area = rect.normalized();
    const QModelIndex from = indexAt(QPoint(0, area.top()));
    const QModelIndex to = indexAt(QPoint(0, area.bottom()));
    if (!from.isValid() && !to.isValid()) {
        // The empty selection still carries the command, so a ClearAndSelect clears what was
        // selected.
        selectionModel()->select(QItemSelection(), command);
        return;
    }
    const QModelIndex first = from.isValid() ? from : model()->index(0, modelColumn(), rootIndex());
    const QModelIndex last =
        to.isValid() ? to : model()->index(m_heights.count() - 1, modelColumn(), rootIndex());
    selectionModel()->select(QItemSelection(first, last), command);
}

QRegion ChatMessageListView::visualRegionForSelection(const QItemSelection &selection) const
{
    QRegion region;
    const int first = firstVisibleRow();
    const int last = lastVisibleRow();
    if (first < 0)
        return region;
    for (const QItemSelectionRange &range : selection) {
        // Clipped to the rows on screen, so that selecting a long history costs no more than one
        // screenful of rectangles.
        const int top = std::max(range.top(), first);
        const int bottom = std::min(range.bottom(), last);
        for (int row = top; row <= bottom; ++row)
            region += visualRect(model()->index(row, modelColumn(), rootIndex()));
    }
    return region;
}

void ChatMessageListView::updateGeometries()
{
    QAbstractItemView::updateGeometries();
    syncScrollBar();
}

void ChatMessageListView::doItemsLayout()
{
    // Something every row depends on changed (the bubble, the font): what was measured is an estimate now.
    m_heights.forgetMeasurements();
    forgetStatistics();
    relayout();
    QAbstractItemView::doItemsLayout();
}

void ChatMessageListView::reset()
{
    // Keeps QListView's own reset from running; the heights and the position are dealt with in
    // onReset().
    QAbstractItemView::reset();
}

void ChatMessageListView::scrollContentsBy(int, int)
{
    // The bar's moves made by syncScrollBar() arrive here as well. Taken for the user's, they
    // would stop the very animation that is moving the list.
    if (m_syncingBar || m_inLayout)
        return;
    // The scroll bar moved (dragged, clicked, or set by someone): take its value as the new top.
    stopAnimation();
    m_openAtNewest = false;
    m_top = verticalScrollBar()->value();
    relayout();
}

void ChatMessageListView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    if (parent != rootIndex())
        return;
    // The heights do not have the new rows yet, so the anchor's row is numbered as before the
    // insertion. With the anchor at row 3 and 20 rows arriving at 0, it becomes row 23 at the same
    // screenY.
    Anchor a = anchor();
    const int count = end - start + 1;
    m_heights.insert(start, count, estimate());
    if (a.kind == Anchor::Kind::row && a.row >= start) {
        a.row += count;
        // The rows went in above the anchor: m_top moves with them and the anchor keeps its screen depth.
    }
    restore(a);
}

void ChatMessageListView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    if (parent != rootIndex())
        return;
    // Taken while the rows still exist and kept for onRowsRemoved(), which renumbers it.
    m_pendingRemoval = anchor();
}

void ChatMessageListView::onRowsRemoved(const QModelIndex &parent, int start, int end)
{
    if (parent != rootIndex())
        return;
    // The heights still include the removed rows here, so the tests below compare old row numbers.
    // Removing rows 2 to 4 turns an anchor at 10 into 7.
    Anchor a = m_pendingRemoval.value_or(anchor());
    m_pendingRemoval.reset();
    const int count = end - start + 1;
    if (a.kind == Anchor::Kind::row) {
        if (a.row > end) {
            a.row -= count;
        } else if (a.row >= start) {
            // The anchor itself went: the row that takes its place keeps its depth.
            a.row = start;
            // True when the removed block was the last one, so that no row takes the anchor's
            // place: of 10 rows, removing 8 and 9 leaves nothing at 8. The newest end is held
            // instead.
            if (start >= m_heights.count() - count)
                a.kind = Anchor::Kind::newest;
        }
    }
    m_heights.remove(start, count);
    restore(a);
}

// Row numbers mean nothing after a reset, so the anchor is remembered by its item key. The key has
// to be asked for now, while the model still has the old rows.
void ChatMessageListView::onAboutToReset()
{
    m_resetAnchor.reset();
    const Anchor a = anchor();
    m_resetAtNewest = a.kind == Anchor::Kind::newest;
    if (a.kind == Anchor::Kind::row && m_keyOfRow)
        m_resetAnchor = std::make_pair(quint64(m_keyOfRow(a.row)), a.screenY);
}

// Puts the list back at the newest end if it was there, else at the row with the remembered key.
// If that key is gone, m_top stays as it is, within the new range. The new rows start with the
// mean height of the old ones.
void ChatMessageListView::onReset()
{
    m_heights.reset(model() ? model()->rowCount(rootIndex()) : 0, estimate());
    forgetStatistics();
    Anchor a;
    if (!m_resetAtNewest) {
        a.kind = Anchor::Kind::top;
        if (m_resetAnchor && m_rowOfKey) {
            const int row = m_rowOfKey(m_resetAnchor->first);
            if (row >= 0) {
                a.kind = Anchor::Kind::row;
                a.row = row;
                a.screenY = m_resetAnchor->second;
            }
        }
    }
    m_resetAnchor.reset();
    restore(a);
}

void ChatMessageListView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                      const QList<int> &roles)
{
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    if (!topLeft.isValid() || topLeft.parent() != rootIndex())
        return;
    // Marks the rows as unmeasured; the next layout asks the delegate for them again.
    for (int row = topLeft.row(); row <= bottomRight.row() && row < m_heights.count(); ++row)
        m_heights.forget(row);
    // The delegate drops the rows' layouts on the same signal, possibly after this view heard it: measure
    // once every receiver has.
    if (!m_relayoutQueued) {
        // Changes that arrive before the queued call runs share one relayout. With this view as
        // context, Qt drops the call if the view is destroyed first.
        m_relayoutQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_relayoutQueued = false;
                relayout();
            },
            Qt::QueuedConnection);
    }
}

// --- Painting ---

void ChatMessageListView::paintEvent(QPaintEvent *event)
{
    // A row's layout may have been dropped since (a picture arrived): heights on screen are checked again.
    if (!m_inLayout && model()) {
        // The anchor comes before measuring, which shifts the rows it is read from. restore() asks
        // for another paint, and that ends once measuring finds no more differences.
        const Anchor a = anchor();
        if (measureVisible())
            restore(a);
    }
    QPainter painter(viewport());
    const int first = firstVisibleRow();
    if (first < 0 || !model())
        return;
    const int last = lastVisibleRow();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QItemSelectionModel *selection = selectionModel();
    const QModelIndex current = currentIndex();
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, modelColumn(), rootIndex());
        QStyleOptionViewItem rowOption = option;
        rowOption.rect = visualRect(index);
        if (!event->region().intersects(rowOption.rect))
            continue;
        // Built anew for each row, so that a row shows its own selection and focus rather than the
        // state of the whole view.
        rowOption.state = QStyle::State_Enabled;
        if (isActiveWindow())
            rowOption.state |= QStyle::State_Active;
        if (selection && selection->isSelected(index))
            rowOption.state |= QStyle::State_Selected;
        if (current == index && hasFocus())
            rowOption.state |= QStyle::State_HasFocus;
        if (QAbstractItemDelegate *delegate = itemDelegateForIndex(index))
            delegate->paint(&painter, rowOption, index);
    }
}

void ChatMessageListView::resizeEvent(QResizeEvent *event)
{
    QAbstractItemView::resizeEvent(event);
    relayout();
}

void ChatMessageListView::timerEvent(QTimerEvent *event)
{
    // QListView's handler drives its batched layout, which must not run here.
    QAbstractItemView::timerEvent(event);
}

void ChatMessageListView::showEvent(QShowEvent *event)
{
    QAbstractItemView::showEvent(event);
    // A hidden list measures nothing, so the first layout with real heights often happens here.
    relayout();
}

void ChatMessageListView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QAbstractItemView::selectionChanged(selected, deselected);
}

void ChatMessageListView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QAbstractItemView::currentChanged(current, previous);
}

// --- Scrolling and pulls ---

void ChatMessageListView::scrollByPixels(int dy, std::optional<Gesture> gesture)
{
    // dy > 0 moves the content down: towards the oldest rows.
    m_openAtNewest = false;
    // Without a gesture, as with touchpad momentum, the list scrolls but the pull counters and the
    // overscroll stay untouched.
    if (gesture) {
        // Going back the other way first gives back what a pull gathered.
        if (dy < 0 && m_pullOlder > 0) {
            // With 30 pixels pulled past the oldest end, a move of -50 first uses 30 to undo the
            // pull, and the remaining -20 scrolls the rows.
            const int back = std::min(-dy, m_pullOlder);
            m_pullOlder -= back;
            dy += back;
        } else if (dy > 0 && m_pullNewer > 0) {
            const int back = std::min(dy, m_pullNewer);
            m_pullNewer -= back;
            dy -= back;
        }
    }
    const qint64 limit = maxTop();
    const qint64 before = m_top;
    int excess = 0;
    if (dy > 0) {
        // The part that still fits before the oldest end moves the rows, the rest is excess: with
        // m_top 25 and dy 60, 25 are scrolled and 35 go to the pull.
        const qint64 used = std::min<qint64>(dy, std::max<qint64>(0, m_top));
        m_top -= used;
        excess = dy - int(used);
    } else if (dy < 0) {
        const qint64 used = std::min<qint64>(-dy, std::max<qint64>(0, limit - m_top));
        m_top += used;
        excess = dy + int(used);
    }
    if (gesture) {
        if (excess > 0) {
            m_pullNewer = 0;
            m_pullOlder += excess;
        } else if (excess < 0) {
            m_pullOlder = 0;
            m_pullNewer -= excess;
        } else if (m_top != before) {
            // The rows moved and no end was passed, so whatever had gathered is no longer one
            // continuous pull.
            m_pullOlder = 0;
            m_pullNewer = 0;
        }
        // A drag or a touchpad shows the pull as the content moving past its end; a wheel only gathers it.
        m_overscroll = 0;
        // The shown shift is capped at twice the pull distance, 80 pixels at the oldest end, and
        // appears where a loader could answer the pull.
        if (*gesture != Gesture::wheel && !m_loading) {
            if (m_pullOlder > 0 && m_loader)
                m_overscroll = std::min(m_pullOlder, 2 * kOlderPullDistance);
            else if (m_pullNewer > 0 && m_loader && m_newerPullDistance)
                m_overscroll = -std::min(m_pullNewer, 2 * *m_newerPullDistance);
        }
    }
    // Reaching the newest end pins the list there while rows are measured. During a newer page
    // load it is held by a row instead, so that the arriving rows do not push away those being
    // read.
    if (m_top >= limit && !(m_loading && m_loadingDirection == 3))
        restore(Anchor{});
    else
        relayout();
    checkPulls();
    // A plain wheel has no event that ends its gesture, so a gathered pull lapses after
    // kPullSettle without another notch. Each notch raises the generation, which makes the earlier
    // timers do nothing.
    if (gesture == Gesture::wheel && (m_pullOlder > 0 || m_pullNewer > 0)) {
        const quint64 generation = ++m_pullGeneration;
        ui_clock::singleShot(kPullSettle, this, [this, generation] {
            if (generation == m_pullGeneration)
                resetPulls();
        });
    }
}

void ChatMessageListView::resetPulls()
{
    // Invalidates a pending wheel timer, which could otherwise clear a pull begun later.
    ++m_pullGeneration;
    m_pullOlder = 0;
    m_pullNewer = 0;
    if (m_overscroll != 0) {
        m_overscroll = 0;
        relayout();
    }
}

void ChatMessageListView::checkPulls()
{
    // While a page loads, pulls still gather but start nothing; finishPull() discards them.
    if (m_loading || !m_loader)
        return;
    if (m_pullOlder >= kOlderPullDistance) {
        // Cleared before the start, so that the distance that started this load is not counted
        // again and the shifted content returns to its place.
        resetPulls();
        startPull(2);
    } else if (m_newerPullDistance && m_pullNewer >= *m_newerPullDistance) {
        resetPulls();
        startPull(3);
    }
}

void ChatMessageListView::startPull(int direction)
{
    // Set before the band, the signal and the loader, so that code reached from them sees a load
    // in progress and cannot start a second one.
    m_loading = true;
    m_loadingDirection = direction;
    if (direction == 2)
        showBand(true);
    emit loadingChanged(true);
    startDetached(runPull(m_loader, direction), "chat message list: page load");
}

// Runs one load to its end. The loader is taken by value, so it lives in the coroutine even if the
// view is destroyed or setLoader() replaces it meanwhile.
QCoro::Task<void> ChatMessageListView::runPull(Loader loader, int direction)
{
    QPointer<ChatMessageListView> self(this);
    std::exception_ptr error;
    try {
        // The call itself is inside the try, so a loader that throws before returning a task also
        // ends the pull.
        auto load = loader(direction);
        co_await std::move(load);
    } catch (...) {
        error = std::current_exception();
    }
    // The view may have been destroyed during the await; the QPointer is null then.
    if (self)
        self->finishPull();
    // A failed load ends the pull like any other; its error still reaches the uncaught-error handler.
    if (error)
        std::rethrow_exception(error);
}

void ChatMessageListView::finishPull()
{
    if (m_loadingDirection == 2)
        showBand(false);
    m_loading = false;
    m_loadingDirection = 0;
    // What was pulled while the page loaded does not start the next one.
    m_pullOlder = 0;
    m_pullNewer = 0;
    m_overscroll = 0;
    relayout();
    // Sent last, when the band is gone, the pull state is clear and the rows are laid out.
    emit loadingChanged(false);
}

void ChatMessageListView::showBand(bool show)
{
    if (show == (m_band != nullptr))
        return;
    // At the very top the band pushes the rows down so that it shows; anywhere else it goes in out of sight.
    Anchor a = (m_laidOut && m_top <= 0 && show) ? Anchor{Anchor::Kind::top, -1, 0} : anchor();
    // The anchor is taken before the band comes or goes, so restore() makes up for the height this
    // adds to or takes from the content.
    if (show) {
        m_band = new QWidget(viewport());
        m_band->setObjectName(QStringLiteral("chat-message-loading-band"));
        // Presses on the band reach the list, so a drag can begin there too.
        m_band->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *layout = new QHBoxLayout(m_band);
        layout->setContentsMargins(0, 0, 0, 0);
        m_spinner = new SpinKitCircle(QColor(0x99, 0x99, 0x99), kSpinnerSize, kSpinnerTurnMs, m_band);
        layout->addWidget(m_spinner, 0, Qt::AlignCenter);
        m_band->show();
    } else {
        delete m_band;
        m_band = nullptr;
        m_spinner = nullptr;
    }
    // Placing a top anchor just clamps m_top, so the oldest end has to be set here.
    if (a.kind == Anchor::Kind::top)
        m_top = 0;
    restore(a);
}

void ChatMessageListView::wheelEvent(QWheelEvent *event)
{
    stopAnimation();
    const Qt::ScrollPhase phase = event->phase();
    // These mark the borders of a touchpad gesture; a pull must not carry over from one to the
    // next.
    if (phase == Qt::ScrollBegin || phase == Qt::ScrollEnd) {
        resetPulls();
        event->accept();
        return;
    }
    const bool pixels = !event->pixelDelta().isNull();
    int dy = 0;
    if (pixels) {
        dy = event->pixelDelta().y();
    } else {
        const int lines = QApplication::wheelScrollLines();
        // An angle delta of 120 is one wheel notch: with 3 lines per notch it gives three times
        // kWheelLineStep, and finer wheels give a fraction of that.
        dy = int(std::lround(event->angleDelta().y() / 120.0 * lines * kWheelLineStep));
    }
    if (dy == 0) {
        // A purely horizontal or too small movement is left to the parent widget.
        event->ignore();
        return;
    }
    std::optional<Gesture> gesture;
    if (phase == Qt::NoScrollPhase)
        gesture = Gesture::wheel;
    else if (phase == Qt::ScrollUpdate)
        gesture = Gesture::touchpad;
    // Momentum after the fingers left carries the list but pulls nothing.
    scrollByPixels(dy, gesture);
    event->accept();
}

void ChatMessageListView::mousePressEvent(QMouseEvent *event)
{
    emit areaPressed();
    stopAnimation();
    if (event->button() == Qt::LeftButton) {
        // The press only arms a drag; until the mouse has moved by the start distance it can still
        // be a click on the row.
        m_dragArmed = true;
        m_dragging = false;
        m_pressPos = event->position();
        m_dragLast = event->position();
    }
    QAbstractItemView::mousePressEvent(event);
}

void ChatMessageListView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragArmed || !(event->buttons() & Qt::LeftButton)) {
        QAbstractItemView::mouseMoveEvent(event);
        return;
    }
    if (!m_dragging) {
        if ((event->position() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
            return;
        m_dragging = true;
        // The press became a drag: the row under it taps nothing.
        const QModelIndex pressed = indexAt(m_pressPos.toPoint());
        if (auto *delegate = qobject_cast<RowDelegate *>(itemDelegateForIndex(pressed)))
            delegate->cancelPendingClick();
    }
    const int dy = int(std::lround(event->position().y() - m_dragLast.y()));
    // The starting value is the press position, so the first drag step also covers the distance
    // spent reaching the threshold and the rows stay under the mouse.
    m_dragLast = event->position();
    if (dy != 0)
        scrollByPixels(dy, Gesture::drag);
    event->accept();
}

void ChatMessageListView::mouseReleaseEvent(QMouseEvent *event)
{
    // Read before the flags are cleared, as the release of a real drag drops what it pulled and
    // lets shifted content spring back.
    const bool dragged = m_dragging;
    if (event->button() == Qt::LeftButton) {
        m_dragArmed = false;
        m_dragging = false;
        if (dragged)
            resetPulls();
    }
    QAbstractItemView::mouseReleaseEvent(event);
}

void ChatMessageListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt sends a double click in place of the second press, so it has to be announced here as
    // well.
    emit areaPressed();
    QAbstractItemView::mouseDoubleClickEvent(event);
}

// --- Scrolling to the newest row ---

SharedOutcome<void> ChatMessageListView::animateToNewest()
{
    // Completes the outcome of a run still going, so those awaiting it are released before a new
    // outcome takes its place.
    stopAnimation();
    if (!m_laidOut || offset() <= 0)
        return m_animationDone;
    m_animationDone = SharedOutcome<void>();
    m_animating = true;
    m_animationFrom = offset();
    m_animationManual = ui_clock::isManual();
    // Under a manual clock the frames come from ui_clock, so the animation advances with that
    // clock and not with real time.
    if (m_animationManual) {
        m_animationStartManual = ui_clock::manualNow();
        const quint64 generation = ++m_animationGeneration;
        ui_clock::singleShot(kAnimationFrame, this, [this, generation] {
            if (generation == m_animationGeneration)
                animationStep();
        });
    } else {
        m_animationClock.start();
        m_animationTimer.start();
    }
    return m_animationDone;
}

std::chrono::milliseconds ChatMessageListView::animationElapsed() const
{
    if (m_animationManual)
        return ui_clock::manualNow() - m_animationStartManual;
    return std::chrono::milliseconds(m_animationClock.elapsed());
}

void ChatMessageListView::animationStep()
{
    if (!m_animating)
        return;
    // At least 1 ms, so that a duration of zero ends at once instead of dividing by zero.
    const qreal duration = qreal(std::max<qint64>(1, m_animationDuration.count()));
    const qreal t = std::clamp(qreal(animationElapsed().count()) / duration, 0.0, 1.0);
    // Worked out from the starting offset each time, so late frames do not add up: from 400 at an
    // eased progress of 0.25 the offset is 300.
    const qreal target = m_animationFrom * (1.0 - m_easeIn.valueForProgress(t));
    if (t >= 1.0) {
        // The list is at its newest row before the outcome completes, so whoever awaited it finds
        // it there.
        restore(Anchor{});
        stopAnimation();
        return;
    }
    Anchor a;
    // An offset from the newest end keeps the goal fixed even when rows are measured or added on
    // the way.
    a.kind = Anchor::Kind::offset;
    a.offset = qint64(std::llround(target));
    restore(a);
    // A single shot fires once and needs arming for each frame, whereas the timer used with the
    // real clock repeats by itself.
    if (m_animationManual) {
        const quint64 generation = m_animationGeneration;
        ui_clock::singleShot(kAnimationFrame, this, [this, generation] {
            if (generation == m_animationGeneration)
                animationStep();
        });
    }
}

// Ends a running animation where it is and does nothing otherwise, so callers need not check. The
// new generation disarms a scheduled shot, and completing comes last, when the state is already
// that of a stopped animation.
void ChatMessageListView::stopAnimation()
{
    if (!m_animating)
        return;
    m_animating = false;
    ++m_animationGeneration;
    m_animationTimer.stop();
    m_animationDone.complete();
}
