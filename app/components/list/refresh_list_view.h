#pragma once

#include <QListView>
#include <QPersistentModelIndex>
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QVector>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// Complete for QPointer<PagedListModel>, which pagedModel() converts to a plain pointer.
#include "app/components/list/paged_list_model.h"

class LoadMoreFooter;
class RefreshHeader;

// The list view of every long list: a QListView (rows painted by a delegate, no widget per row) with
// the app-wide pull-to-refresh header and load-more footer, and a reading position that stays put when
// rows arrive above it.
//
// With a PagedListModel as its model:
// - pulling past the top (mouse drag, wheel or touchpad scroll while at the top) shows the refresh
//   header; letting go past refreshTriggerDistance (a wheel reaching it) refreshes the model, and the
//   header spins until the refresh ends;
// - reaching the end (scrolling within loadMoreTriggerDistance of it, or scrolling on past it) loads
//   the next page; the footer after the last row shows the activity indicator while more may come and
//   disappears at the end of the data. A failed load more is retried by scrolling past the end again.
// With any other model it is a plain list that keeps the reading position; a refresh action given to it
// makes the same pull run that action instead, the header spinning until the action completes.
class RefreshListView : public QListView {
    Q_OBJECT
public:
    // Pull distance (after drag resistance) at which letting go refreshes.
    static constexpr int refreshTriggerDistance = 80;
    static constexpr int maxPullDistance = 160;
    // Drag and touchpad pixels count half towards the pull.
    static constexpr double pullResistance = 0.5;
    // Pull of one mouse-wheel notch (120 eighths of a degree).
    static constexpr int wheelNotchPull = 40;
    // Height of the header while the refresh runs.
    static constexpr int refreshingHeaderHeight = 64;
    static constexpr int footerHeight = 60;
    // Distance from the end of the scroll range that starts the next page.
    static constexpr int loadMoreTriggerDistance = 15;
    // A wheel pull short of the threshold springs back after this long without another notch.
    static constexpr int defaultWheelSettleMs = 300;

    explicit RefreshListView(QWidget *parent = nullptr);
    ~RefreshListView() override;

    void setModel(QAbstractItemModel *model) override;
    // The model as a paged model, or null.
    PagedListModel *pagedModel() const { return m_paged; }

    void setRefreshEnabled(bool enabled);
    bool isRefreshEnabled() const { return m_refreshEnabled; }
    void setLoadMoreEnabled(bool enabled);
    bool isLoadMoreEnabled() const { return m_loadMoreEnabled; }
    // What a pull runs when the model is not a paged one (none: no pull).
    using RefreshAction = std::function<QCoro::Task<void>()>;
    void setRefreshAction(RefreshAction action) { m_refreshAction = std::move(action); }
    // A pull's refresh (of the paged model or the action) is running.
    bool isRefreshing() const;

    // Keep the first visible row in place when rows are inserted above it (on by default).
    void setKeepsReadingPosition(bool keep) { m_keepAnchor = keep; }
    bool keepsReadingPosition() const { return m_keepAnchor; }

    // Refreshes with the header spinning, as a pull would. Answers whether a refresh started.
    bool startRefresh();
    // Loads the next page when there is one and nothing loads. Answers whether a load started.
    bool startLoadMore();

    double pullDistance() const { return m_pull; }
    RefreshHeader *refreshHeader() const { return m_header; }
    LoadMoreFooter *loadMoreFooter() const { return m_footer; }
    bool isFooterShown() const { return m_footerShown; }
    void setWheelSettleInterval(int ms);
    int wheelSettleInterval() const { return m_wheelSettle.interval(); }
    // The first row whose rectangle covers the top of the viewport (views of another layout say their own).
    virtual QModelIndex firstVisibleIndex() const;

    // A leading widget (a page's announcement, a post's header) is the list's first item: it sits above
    // the first row, as tall as its size hint while it is not hidden, scrolls away with the rows and is
    // inside the area a pull starts from. The rows' scroll range grows by its height; scrolled at the top,
    // it is in full view. The view takes `widget` (null: none) into its viewport.
    void setLeadingWidget(QWidget *widget);
    QWidget *leadingWidget() const { return m_leading; }
    // The height the leading widget takes now (0 while hidden or absent).
    int leadingHeight() const { return m_leadingHeight; }

signals:
    // The view started a refresh / load more of its model.
    void refreshTriggered();
    void loadMoreTriggered();

protected:
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    // The rows start below the leading widget: the offset of row content is the scroll value less its height.
    int verticalOffset() const override;
    void updateGeometries() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;

private:
    enum class Drag { none, pull, pastEnd, ignored };

    bool canPull() const;
    bool canLoadMore() const;
    bool atTop() const;
    bool atEnd() const;
    void setPull(double distance);
    void releasePull();
    void layoutHeader();
    void layoutFooter();
    void syncFooter();
    void checkLoadMoreZone();
    void captureAnchor(const QModelIndex &parent, int first);
    void onLoadingChanged();
    void onLoadFinished(bool ok);
    void cancelDelegateClick();
    void finishRefreshAction();
    // Follows the leading widget's visibility and size hint: the scroll range, its place and the rows on
    // screen (which stay where they are when the list is scrolled away from the top).
    void syncLeading();
    void placeLeading();
    // With a leading widget an as-needed vertical bar follows the full range (rows, footer and the widget).
    void followLeadingBar(int maximum);

    QPointer<PagedListModel> m_paged;
    QVector<QMetaObject::Connection> m_modelConnections;
    RefreshHeader *m_header = nullptr;
    LoadMoreFooter *m_footer = nullptr;
    QTimer m_wheelSettle;
    bool m_refreshEnabled = true;
    bool m_loadMoreEnabled = true;
    bool m_keepAnchor = true;
    bool m_headerRefreshing = false;
    bool m_footerShown = false;
    RefreshAction m_refreshAction;
    bool m_actionRunning = false;
    double m_pull = 0.0;

    Drag m_drag = Drag::none;
    QPointF m_dragOrigin;
    QPersistentModelIndex m_pressedIndex;

    QPersistentModelIndex m_anchor;
    int m_anchorTop = 0;

    QPointer<QWidget> m_leading;
    int m_leadingHeight = 0;
    bool m_leadingSyncQueued = false;
    // The vertical bar's policy this view set in place of "as needed", while it does.
    std::optional<Qt::ScrollBarPolicy> m_leadingBarPolicy;
};
