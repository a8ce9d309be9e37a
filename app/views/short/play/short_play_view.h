#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>

#include "app/utils/app_lifecycle_state.h"
#include "app/views/short/entity/short_home_list_detail_entity.h"

class DialogShareShortView;
class DialogShortMoreView;
class ShortPlayController;
class ShortPlayerPool;
class ShortPlayItem;
class VerticalPager;
class VideoPlayer;
class VisibilityWatcher;

// The full-window pager of one drama's episodes. It plays the current episode and keeps the players of the
// current, previous and next episodes (never more than three, counting those still opening); a jump of more
// than one page releases all but the target's before the new window is built. A page change overtaken by a
// newer one stops where it stands: what it opened outside the newer window is cancelled, so the current
// episode's player is never pushed out by a late creation. The current episode plays while more than half of
// the page is visible and the app is in the foreground; every other player is paused. An episode whose
// player cannot be made keeps its page, which says so.
class ShortPlayView : public QWidget {
    Q_OBJECT
public:
    // The pause between dropping the current player and making a fresh one when the app comes back; tests
    // shorten it.
    static inline std::chrono::milliseconds reinitializeDelay{50};
    static constexpr double kActiveFraction = 0.5;

    explicit ShortPlayView(ShortHomeListDetailEntity drama, QWidget *parent = nullptr);
    // Ends the deletion-notice subscription and releases every player, one after another.
    ~ShortPlayView() override;

    const ShortHomeListDetailEntity &drama() const { return m_drama; }
    ShortPlayController *controller() const { return m_controller; }
    VerticalPager *pager() const { return m_pager; }
    ShortPlayerPool *pool() const { return m_pool; }
    VisibilityWatcher *visibilityWatcher() const { return m_watcher; }
    int currentIndex() const { return m_currentIndex; }
    bool isActive() const { return m_active; }
    bool isAppResumed() const { return m_appResumed; }
    // The built page of episode `index`, null when it is not built.
    ShortPlayItem *itemAt(int index) const;
    // The pooled player of the current episode.
    VideoPlayer *currentPlayer() const;

    // The share sheet of the drama over whatever is on top (the pager or its more sheet).
    DialogShareShortView *openShareSheet();
    // The drama's more sheet: its episodes, sharing, collecting and other dramas.
    DialogShortMoreView *openMoreSheet();

    // Whether the reader paused the current episode with a tap (a page change plays again).
    bool isPausedByTap() const { return m_pausedByTap; }

    // Reactions, public so the app root and tests can drive them.
    void didChangeAppLifecycleState(AppLifecycleState state);
    void onVisibilityChanged(double fraction);

    // The steps of a page change and the player window, awaited by tests.
    QCoro::Task<void> _handlePageChange(int index);
    QCoro::Task<void> _manageControllerWindow(int index);
    QCoro::Task<void> _initAndPlayVideo(int index);
    QCoro::Task<void> _cleanupAndReinitializeCurrentVideo();

signals:
    // A page change has finished all its steps, or stopped because a newer one overtook it; each page
    // change reports once (tests and benchmarks wait for it).
    void pageChangeHandled(int index);

private:
    void _initializeFirstVideo();
    // Plays the current episode's player when the page is active and the app resumed; pauses the rest.
    void applyPlayState();
    void _pauseAllControllers();
    void rebuildPages();
    void onMoveToPage(int index);
    void close();
    QWidget *buildPage(int index);
    void setPausedByTap(bool paused);

    ShortHomeListDetailEntity m_drama;
    VerticalPager *m_pager = nullptr;
    ShortPlayerPool *m_pool = nullptr;
    ShortPlayController *m_controller = nullptr;
    VisibilityWatcher *m_watcher = nullptr;
    int m_currentIndex = 0;
    // Counts the page changes: one that finds a later count than its own was overtaken.
    quint64 m_pageChanges = 0;
    bool m_appResumed = true;
    bool m_active = false;
    bool m_pausedByTap = false;
};
