#pragma once

#include <QEasingCurve>
#include <QElapsedTimer>
#include <QListView>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/utils/shared_outcome.h"
#include "app/views/chat/list/row_height_index.h"

class SpinKitCircle;

// The item view of the message list. QListView's own layout asks every row for its size before it can
// show one, which on 100,000 messages means laying out every message; this view keeps its own geometry
// instead: a height per row, measured when the row shows and estimated until then, summed in a
// RowHeightIndex. The scroll position is kept as the rows on screen (or the newest end) rather than as a
// number, so rows measured, added or removed out of sight never move what the reader sees.
//
// Content, top to bottom: the loading band (while a pull at the oldest end runs), then the rows, oldest
// first. `offset()` is the distance of the viewport's bottom from the content's bottom.
class ChatMessageListView : public QListView {
    Q_OBJECT
public:
    static constexpr int kOlderPullDistance = 40;
    static constexpr int kLoadingBandHeight = 40;
    static constexpr int kSpinnerSize = 24;
    static constexpr int kSpinnerTurnMs = 1200;
    // Height assumed for a row nobody has measured while no row has been measured yet.
    static constexpr int kDefaultRowEstimate = 72;
    // Pixels one line of a mouse wheel scrolls.
    static constexpr int kWheelLineStep = 20;
    // A wheel pull short of its distance is forgotten after this long without another step.
    static constexpr std::chrono::milliseconds kPullSettle{300};
    static constexpr std::chrono::milliseconds kScrollToNewestDuration{200};
    static constexpr std::chrono::milliseconds kAnimationFrame{16};

    using Loader = std::function<QCoro::Task<void>(int direction)>;

    explicit ChatMessageListView(QWidget *parent = nullptr);
    ~ChatMessageListView() override;

    void setModel(QAbstractItemModel *model) override;
    // Finds the row of a record by its item key after the model was reset (-1: gone), so the reader's place
    // survives a reset too.
    void setRowOfKey(std::function<int(quint64 key)> rowOfKey) { m_rowOfKey = std::move(rowOfKey); }
    void setKeyOfRow(std::function<quint64(int row)> keyOfRow) { m_keyOfRow = std::move(keyOfRow); }

    void setLoader(Loader loader) { m_loader = std::move(loader); }
    void setNewerPullDistance(std::optional<int> distance) { m_newerPullDistance = distance; }
    std::optional<int> newerPullDistance() const { return m_newerPullDistance; }
    void setShrinkWrap(bool shrinkWrap);
    bool shrinkWrap() const { return m_shrinkWrap; }

    bool hasPosition() const { return m_laidOut; }
    qreal offset() const { return qreal(maxTop() - m_top); }
    qreal maxExtent() const { return qreal(maxTop()); }
    void jumpTo(qreal offset);
    // Settles when the list reaches offset 0, or when a scroll of the user's or a newer call ends the
    // animation first.
    SharedOutcome<void> animateToNewest();
    bool isAnimating() const { return m_animating; }
    void setScrollToNewestDuration(std::chrono::milliseconds duration) { m_animationDuration = duration; }

    bool isLoading() const { return m_loading; }
    // The direction of the pull running now (0: none).
    int loadingDirection() const { return m_loading ? m_loadingDirection : 0; }
    // The band at the oldest end while an older page loads (null otherwise), and its spinner.
    QWidget *loadingBand() const { return m_band; }
    SpinKitCircle *loadingSpinner() const { return m_spinner; }
    // What a pull has gathered so far at each end, in pixels.
    int olderPull() const { return m_pullOlder; }
    int newerPull() const { return m_pullNewer; }
    // The content's shift while it is pulled past an end (positive: past the oldest end).
    int overscroll() const { return m_overscroll; }

    // The rows the viewport shows now, first and last (-1 when none).
    int firstVisibleRow() const;
    int lastVisibleRow() const;
    // Rows whose height was asked of the delegate since the view was made.
    int measuredRows() const { return m_measureCalls; }
    const RowHeightIndex &heights() const { return m_heights; }

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;
    void doItemsLayout() override;
    void reset() override;

signals:
    void metricsChanged();
    void areaPressed();
    void loadingChanged(bool loading);

protected:
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &) const override { return false; }
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
    QSize viewportSizeHint() const override;

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    // What keeps its place across a change: the newest end, the content's top, a row at a screen depth, or
    // a distance from the newest end.
    struct Anchor {
        enum class Kind { newest, top, row, offset } kind = Kind::newest;
        int row = -1;
        qint64 screenY = 0;
        qint64 offset = 0;
    };
    enum class Gesture { wheel, touchpad, drag };

    int bandHeight() const { return m_band ? kLoadingBandHeight : 0; }
    qint64 contentHeight() const { return bandHeight() + m_heights.total(); }
    int viewportHeightNow() const;
    int maxTop() const;
    // Where the content's top sits on screen when all of it fits (shrink-wrap off puts it at the bottom).
    int lead() const;
    qint64 rowContentTop(int row) const { return bandHeight() + m_heights.top(row); }
    qint64 screenYOfContent(qint64 y) const { return y - m_top + lead() + m_overscroll; }

    Anchor anchor() const;
    void restore(const Anchor &anchor);
    void place(const Anchor &anchor);
    // Asks the delegate for the heights of the rows on screen; true when one differed from what was held.
    bool measureVisible();
    int measure(int row);
    // The height given to rows nobody has measured: the mean of those measured at this width.
    int estimate() const;
    void forgetStatistics();
    void syncScrollBar();
    void placeBand();
    void emitMetricsIfChanged();
    void relayout() { restore(anchor()); }

    void scrollByPixels(int dy, std::optional<Gesture> gesture);
    void resetPulls();
    void checkPulls();
    void startPull(int direction);
    QCoro::Task<void> runPull(Loader loader, int direction);
    void finishPull();
    void showBand(bool show);

    void stopAnimation();
    void animationStep();
    std::chrono::milliseconds animationElapsed() const;

    void onRowsRemoved(const QModelIndex &parent, int start, int end);
    void onAboutToReset();
    void onReset();

    RowHeightIndex m_heights;
    qint64 m_top = 0;
    int m_overscroll = 0;
    bool m_laidOut = false;
    bool m_shrinkWrap = true;
    // Set before the first layout: the list opens at its newest row.
    bool m_openAtNewest = true;
    bool m_inLayout = false;
    bool m_relayoutWanted = false;
    bool m_relayoutQueued = false;
    bool m_syncingBar = false;
    int m_layoutWidth = -1;
    qint64 m_measuredSum = 0;
    int m_measuredRows = 0;
    int m_lastEstimate = kDefaultRowEstimate;
    int m_measureCalls = 0;
    int m_lastViewportHeight = -1;
    int m_lastMaxTop = -1;

    std::function<int(quint64)> m_rowOfKey;
    std::function<quint64(int)> m_keyOfRow;
    std::optional<Anchor> m_pendingRemoval;
    std::optional<std::pair<quint64, qint64>> m_resetAnchor; // key and screen depth, across a reset
    bool m_resetAtNewest = false;

    Loader m_loader;
    std::optional<int> m_newerPullDistance;
    bool m_loading = false;
    int m_loadingDirection = 0;
    int m_pullOlder = 0;
    int m_pullNewer = 0;
    quint64 m_pullGeneration = 0;
    QWidget *m_band = nullptr;
    SpinKitCircle *m_spinner = nullptr;

    bool m_dragArmed = false;
    bool m_dragging = false;
    QPointF m_dragLast;
    QPointF m_pressPos;

    bool m_animating = false;
    bool m_animationManual = false;
    qreal m_animationFrom = 0;
    std::chrono::milliseconds m_animationDuration = kScrollToNewestDuration;
    std::chrono::milliseconds m_animationStartManual{0};
    QElapsedTimer m_animationClock;
    QTimer m_animationTimer;
    quint64 m_animationGeneration = 0;
    QEasingCurve m_easeIn;
    SharedOutcome<void> m_animationDone;
};
