#include "app/components/list/refresh_list_view.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/components/list/load_more_footer.h"
#include "app/components/list/paged_list_model.h"
#include "app/components/list/refresh_header.h"
#include "app/components/list/row_delegate.h"
#include "app/utils/detached_task.h"

namespace {

// Awaits a refresh action and lets the view know it ended, also when it failed (the failure still reaches
// the detached-task handler).
QCoro::Task<void> awaitRefreshAction(QPointer<RefreshListView> view, QCoro::Task<void> action,
                                     std::function<void()> finished)
{
    try {
        auto running = std::move(action);
        co_await std::move(running);
    } catch (...) {
        if (view)
            finished();
        throw;
    }
    if (view)
        finished();
}

} // namespace

RefreshListView::RefreshListView(QWidget *parent) : QListView(parent)
{
    // The header floats over the top of the rows (a child of the view, so scrolling leaves it alone);
    // the footer follows the last row (a child of the viewport, so it scrolls with the rows). Both exist
    // before the settings below, which already lay the view out.
    m_header = new RefreshHeader(this);
    m_header->hide();
    m_footer = new LoadMoreFooter(viewport());
    m_footer->hide();

    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(NoSelection);
    setEditTriggers(NoEditTriggers);
    setFrameShape(QFrame::NoFrame);

    m_wheelSettle.setSingleShot(true);
    m_wheelSettle.setInterval(defaultWheelSettleMs);
    connect(&m_wheelSettle, &QTimer::timeout, this, &RefreshListView::releasePull);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &RefreshListView::checkLoadMoreZone);
}

RefreshListView::~RefreshListView() = default;

void RefreshListView::setModel(QAbstractItemModel *model)
{
    for (const QMetaObject::Connection &connection : std::as_const(m_modelConnections))
        disconnect(connection);
    m_modelConnections.clear();
    m_anchor = QPersistentModelIndex();
    m_headerRefreshing = false;
    m_header->setRefreshing(false);
    setPull(0.0);

    QListView::setModel(model);
    m_paged = qobject_cast<PagedListModel *>(model);
    if (model) {
        m_modelConnections << connect(
            model, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex &parent, int first, int) { captureAnchor(parent, first); });
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            m_modelConnections << connect(model, signal, this, &RefreshListView::syncFooter);
        m_modelConnections << connect(model, &QAbstractItemModel::modelReset, this,
                                      &RefreshListView::syncFooter);
    }
    if (m_paged) {
        m_modelConnections << connect(m_paged, &PagedListModel::loadingChanged, this,
                                      &RefreshListView::onLoadingChanged);
        m_modelConnections << connect(m_paged, &PagedListModel::hasMoreChanged, this,
                                      &RefreshListView::syncFooter);
        m_modelConnections << connect(m_paged, &PagedListModel::refreshFinished, this,
                                      &RefreshListView::onLoadFinished);
        m_modelConnections << connect(m_paged, &PagedListModel::loadMoreFinished, this,
                                      &RefreshListView::onLoadFinished);
    }
    syncFooter();
}

void RefreshListView::setRefreshEnabled(bool enabled)
{
    m_refreshEnabled = enabled;
    if (!enabled)
        setPull(0.0);
}

void RefreshListView::setLoadMoreEnabled(bool enabled)
{
    m_loadMoreEnabled = enabled;
    syncFooter();
}

void RefreshListView::setWheelSettleInterval(int ms)
{
    m_wheelSettle.setInterval(std::max(0, ms));
}

bool RefreshListView::isRefreshing() const
{
    return m_paged ? m_paged->isRefreshing() : m_actionRunning;
}

bool RefreshListView::canPull() const
{
    return (m_paged || m_refreshAction) && m_refreshEnabled && !isRefreshing();
}

bool RefreshListView::canLoadMore() const
{
    return m_paged && m_loadMoreEnabled && m_paged->hasLoaded() && m_paged->rowCount() > 0 &&
           m_paged->hasMore() && !m_paged->isLoading();
}

bool RefreshListView::atTop() const
{
    return verticalScrollBar()->value() <= verticalScrollBar()->minimum();
}

bool RefreshListView::atEnd() const
{
    return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

QModelIndex RefreshListView::firstVisibleIndex() const
{
    return indexAt(QPoint(0, 0));
}

bool RefreshListView::startRefresh()
{
    if (!m_paged && m_refreshAction && m_refreshEnabled) {
        if (m_actionRunning)
            return false;
        m_wheelSettle.stop();
        m_pull = 0.0;
        m_actionRunning = true;
        m_headerRefreshing = true;
        m_header->setRefreshing(true);
        layoutHeader();
        emit refreshTriggered();
        const QPointer<RefreshListView> self(this);
        startDetached(awaitRefreshAction(self, m_refreshAction(), [self] { self->finishRefreshAction(); }),
                      "RefreshListView.refreshAction");
        return true;
    }
    if (!m_paged || !m_refreshEnabled)
        return false;
    m_wheelSettle.stop();
    m_pull = 0.0;
    const bool started = m_paged->refresh();
    // A loader that answers at once has finished by now; the header then has nothing to wait for.
    if (m_paged && m_paged->isRefreshing()) {
        m_headerRefreshing = true;
        m_header->setRefreshing(true);
    }
    layoutHeader();
    if (started)
        emit refreshTriggered();
    return started;
}

bool RefreshListView::startLoadMore()
{
    if (!canLoadMore())
        return false;
    const bool started = m_paged->loadMore();
    if (started)
        emit loadMoreTriggered();
    return started;
}

void RefreshListView::setPull(double distance)
{
    m_pull = std::clamp(distance, 0.0, double(maxPullDistance));
    m_header->setPullProgress(m_pull / refreshTriggerDistance);
    layoutHeader();
}

void RefreshListView::releasePull()
{
    m_wheelSettle.stop();
    if (m_pull >= refreshTriggerDistance && canPull())
        startRefresh();
    else
        setPull(0.0);
}

void RefreshListView::layoutHeader()
{
    const int height = m_headerRefreshing ? std::max(refreshingHeaderHeight, int(std::lround(m_pull)))
                                          : int(std::lround(m_pull));
    if (height <= 0) {
        m_header->hide();
        return;
    }
    const QRect area = viewport()->geometry();
    m_header->setGeometry(area.x(), area.y(), area.width(), std::min(height, area.height()));
    m_header->show();
    m_header->raise();
}

void RefreshListView::layoutFooter()
{
    if (!m_footerShown) {
        m_footer->hide();
        return;
    }
    const int top = contentsSize().height() - verticalOffset();
    m_footer->setGeometry(0, top, viewport()->width(), footerHeight);
    m_footer->show();
}

void RefreshListView::syncFooter()
{
    // Rows put in by hand (setRecords) are not pages: until the loader has answered, there is no next page.
    const bool wanted = m_paged && m_loadMoreEnabled && m_paged->hasLoaded() && m_paged->rowCount() > 0 &&
                        (m_paged->hasMore() || m_paged->isLoadingMore());
    m_footer->setAnimating(wanted && m_paged->isLoadingMore());
    if (wanted == m_footerShown)
        return;
    m_footerShown = wanted;
    updateGeometries();
}

void RefreshListView::updateGeometries()
{
    QListView::updateGeometries();
    if ((m_footerShown || m_leadingHeight > 0) && verticalScrollMode() == ScrollPerPixel) {
        // The footer is scrolled to like one more row after the last, the leading widget like one before
        // the first.
        QScrollBar *bar = verticalScrollBar();
        const int footer = m_footerShown ? footerHeight : 0;
        const int maximum =
            std::max(0, contentsSize().height() + footer + m_leadingHeight - viewport()->height());
        bar->setRange(bar->minimum(), maximum);
        followLeadingBar(maximum);
    } else {
        followLeadingBar(verticalScrollBar()->maximum());
    }
    layoutFooter();
    layoutHeader();
    placeLeading();
}

void RefreshListView::followLeadingBar(int maximum)
{
    const Qt::ScrollBarPolicy now = verticalScrollBarPolicy();
    // A policy the owner set since is the owner's.
    if (m_leadingBarPolicy && now != *m_leadingBarPolicy)
        m_leadingBarPolicy.reset();
    if (!m_leadingBarPolicy && now != Qt::ScrollBarAsNeeded)
        return;
    if (m_leadingHeight <= 0) {
        if (m_leadingBarPolicy) {
            m_leadingBarPolicy.reset();
            setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        }
        return;
    }
    // The scroll area's own "as needed" reads the rows' range before the widget's height is added to it:
    // a widget taller than the pane over few rows made the bar come and go without end. The full range
    // decides here instead; it only grows as the bar narrows the rows, so one change settles it.
    const Qt::ScrollBarPolicy wanted = maximum > 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (now == wanted)
        return;
    m_leadingBarPolicy = wanted;
    setVerticalScrollBarPolicy(wanted);
}

int RefreshListView::verticalOffset() const
{
    return QListView::verticalOffset() - m_leadingHeight;
}

void RefreshListView::setLeadingWidget(QWidget *widget)
{
    if (widget == m_leading)
        return;
    if (m_leading)
        m_leading->removeEventFilter(this);
    m_leading = widget;
    if (widget) {
        // A new parent hides the widget: it shows again unless it had been hidden on purpose.
        const bool hidden = widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
        widget->setParent(viewport());
        widget->installEventFilter(this);
        if (!hidden)
            widget->show();
    }
    syncLeading();
}

void RefreshListView::placeLeading()
{
    if (m_leading && m_leadingHeight > 0)
        m_leading->setGeometry(0, -verticalOffset() - m_leadingHeight, viewport()->width(), m_leadingHeight);
}

void RefreshListView::syncLeading()
{
    m_leadingSyncQueued = false;
    const int height = m_leading && !m_leading->isHidden() ? std::max(0, m_leading->sizeHint().height()) : 0;
    if (height == m_leadingHeight) {
        placeLeading();
        return;
    }
    QScrollBar *bar = verticalScrollBar();
    const int value = bar->value();
    const bool atTop = value <= bar->minimum();
    const int grown = height - std::exchange(m_leadingHeight, height);
    updateGeometries();
    // Scrolled down, the rows on screen stay put; at the top the top stays in view, so the widget shows.
    if (!atTop)
        bar->setValue(value + grown);
    placeLeading();
    viewport()->update();
}

bool RefreshListView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_leading) {
        switch (event->type()) {
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
            syncLeading();
            break;
        case QEvent::LayoutRequest:
        case QEvent::FontChange:
        case QEvent::StyleChange:
            // The widget's own layout answers the new size hint only after this event.
            if (!m_leadingSyncQueued) {
                m_leadingSyncQueued = true;
                QMetaObject::invokeMethod(this, &RefreshListView::syncLeading, Qt::QueuedConnection);
            }
            break;
        default:
            break;
        }
    }
    return QListView::eventFilter(watched, event);
}

void RefreshListView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    layoutHeader();
    layoutFooter();
    placeLeading();
}

void RefreshListView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    layoutFooter();
    placeLeading();
}

void RefreshListView::checkLoadMoreZone()
{
    if (!m_footerShown || !canLoadMore())
        return;
    const QScrollBar *bar = verticalScrollBar();
    if (bar->value() >= bar->maximum() - loadMoreTriggerDistance)
        startLoadMore();
}

void RefreshListView::onLoadingChanged()
{
    if (m_headerRefreshing && !(m_paged && m_paged->isRefreshing())) {
        m_headerRefreshing = false;
        m_header->setRefreshing(false);
        layoutHeader();
    }
    syncFooter();
}

void RefreshListView::finishRefreshAction()
{
    m_actionRunning = false;
    m_headerRefreshing = false;
    m_header->setRefreshing(false);
    setPull(0.0);
}

void RefreshListView::onLoadFinished(bool ok)
{
    // A page that does not fill the viewport leaves the end in view, and no scroll will come to ask for
    // the next one.
    if (!ok || !isVisible())
        return;
    executeDelayedItemsLayout();
    checkLoadMoreZone();
}

void RefreshListView::wheelEvent(QWheelEvent *event)
{
    const Qt::ScrollPhase phase = event->phase();
    const bool phased = phase != Qt::NoScrollPhase;
    if (m_pull > 0.0 && (phase == Qt::ScrollEnd || phase == Qt::ScrollMomentum)) {
        // The fingers left the touchpad: that is the release of the pull; its momentum is swallowed.
        releasePull();
        event->accept();
        return;
    }

    const bool pixels = !event->pixelDelta().isNull();
    const double towardsTop = pixels ? event->pixelDelta().y() : event->angleDelta().y();
    const bool momentum = phase == Qt::ScrollMomentum;
    if (canPull() && (m_pull > 0.0 || (towardsTop > 0 && atTop() && !momentum))) {
        const double step = pixels ? towardsTop * pullResistance : towardsTop / 120.0 * wheelNotchPull;
        setPull(m_pull + step);
        if (!phased) {
            // A mouse wheel has no release: reaching the threshold refreshes at once, stopping short
            // springs back after a pause.
            if (m_pull >= refreshTriggerDistance)
                releasePull();
            else if (m_pull > 0.0)
                m_wheelSettle.start();
        }
        event->accept();
        return;
    }

    const bool wasAtEnd = atEnd();
    QListView::wheelEvent(event);
    if (towardsTop < 0 && wasAtEnd && !momentum)
        startLoadMore();
}

void RefreshListView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_drag = Drag::none;
        m_dragOrigin = event->position();
        m_pressedIndex = indexAt(event->position().toPoint());
    }
    QListView::mousePressEvent(event);
}

void RefreshListView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || m_drag == Drag::ignored) {
        QListView::mouseMoveEvent(event);
        return;
    }
    const double dy = event->position().y() - m_dragOrigin.y();
    if (m_drag == Drag::none) {
        if (std::abs(dy) < QApplication::startDragDistance()) {
            QListView::mouseMoveEvent(event);
            return;
        }
        if (dy > 0 && atTop() && canPull())
            m_drag = Drag::pull;
        else if (dy < 0 && atEnd() && canLoadMore())
            m_drag = Drag::pastEnd;
        else
            m_drag = Drag::ignored;
        if (m_drag != Drag::ignored)
            cancelDelegateClick();
    }
    switch (m_drag) {
    case Drag::pull:
        setPull(std::max(0.0, dy) * pullResistance);
        event->accept();
        return;
    case Drag::pastEnd:
        if (-dy * pullResistance >= loadMoreTriggerDistance)
            startLoadMore();
        event->accept();
        return;
    default:
        QListView::mouseMoveEvent(event);
        return;
    }
}

void RefreshListView::mouseReleaseEvent(QMouseEvent *event)
{
    const Drag drag = std::exchange(m_drag, Drag::none);
    if (event->button() == Qt::LeftButton && drag == Drag::pull)
        releasePull();
    QListView::mouseReleaseEvent(event);
}

void RefreshListView::cancelDelegateClick()
{
    if (!m_pressedIndex.isValid())
        return;
    if (auto *delegate = qobject_cast<RowDelegate *>(itemDelegateForIndex(m_pressedIndex)))
        delegate->cancelPendingClick();
}

void RefreshListView::captureAnchor(const QModelIndex &parent, int first)
{
    m_anchor = QPersistentModelIndex();
    if (parent.isValid() || !m_keepAnchor)
        return;
    // Positions must describe the rows as they are before the insertion.
    executeDelayedItemsLayout();
    const QModelIndex top = firstVisibleIndex();
    if (!top.isValid() || first > top.row())
        return;
    m_anchor = top;
    m_anchorTop = visualRect(top).top();
}

void RefreshListView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QListView::rowsInserted(parent, start, end);
    if (!m_anchor.isValid())
        return;
    const QPersistentModelIndex anchor = std::exchange(m_anchor, QPersistentModelIndex());
    QScrollBar *bar = verticalScrollBar();
    if (verticalScrollMode() == ScrollPerItem) {
        bar->setValue(bar->value() + (end - start + 1));
        return;
    }
    executeDelayedItemsLayout();
    const int moved = visualRect(anchor).top() - m_anchorTop;
    if (moved != 0)
        bar->setValue(bar->value() + moved);
}

void RefreshListView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                  const QList<int> &roles)
{
    // QListView lays every row out again after any change, in case a size changed; with uniform sizes
    // none can, and on 100,000 rows that relayout is the whole cost of a one-row update.
    if (uniformItemSizes() && viewMode() == ListMode) {
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    QListView::dataChanged(topLeft, bottomRight, roles);
}
