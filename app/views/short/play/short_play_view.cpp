/*
 * Shows a drama's episodes in a vertical pager and decides which pooled player runs. The
 * controller holds the episode list, the pool holds the players, and pages only borrow a player
 * from the pool. Pager, visibility and app-state signals change the state here, and applyPlayState
 * turns that state into play or pause calls. Work that waits for a player runs in coroutines,
 * which check after a wait that the view still exists and, during a page change, that no newer
 * change has begun.
 */
#include "app/views/short/play/short_play_view.h"

#include <QDebug>
#include <QSet>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

#include <cmath>
#include <exception>

#include "app/components/vertical_pager.h"
#include "app/components/video_player.h"
#include "app/components/visibility_watcher.h"
#include "app/dynamics/comment_sheet/pager_comment_sheets.h"
#include "app/dynamics/utils/other_dynamics_people_info_router.h"
#include "app/my_app.h"
#include "app/router/login_router.h"
#include "app/router/navigator.h"
#include "app/utils/detached_task.h"
#include "app/views/short/controller/short_play_controller.h"
#include "app/views/short/play/short_player_pool.h"
#include "app/views/short/widgets/dialog_share_short_view.h"
#include "app/views/short/widgets/dialog_short_more_view.h"
#include "app/views/short/widgets/short_play_item.h"

ShortPlayView::ShortPlayView(ShortHomeListDetailEntity drama, QWidget *parent)
    : QWidget(parent), m_drama(std::move(drama))
{
    setObjectName(QStringLiteral("ShortPlayView"));
    setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the black background off the child widgets, and WA_StyledBackground
    // above lets a plain QWidget subclass paint it.
    setStyleSheet(QStringLiteral("#ShortPlayView { background: black; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pager = new VerticalPager(this);
    layout->addWidget(m_pager);
    m_pool = new ShortPlayerPool(this);
    m_controller = new ShortPlayController(this);
    m_watcher = new VisibilityWatcher(this);

    m_pager->setBuilder([this](int index) { return buildPage(index); });
    connect(m_pager, &VerticalPager::pageChanged, this,
            [this](int index) { startDetached(_handlePageChange(index), "ShortPlayView: page change"); });
    connect(m_pager, &VerticalPager::tapped, this, [this] { setPausedByTap(!m_pausedByTap); });
    connect(m_controller, &ShortPlayController::changed, this, &ShortPlayView::rebuildPages);
    // A page whose episode cannot be played says so at once.
    connect(m_pool, &ShortPlayerPool::creationFailed, this, &ShortPlayView::rebuildPages);
    connect(m_controller, &ShortPlayController::moveToPage, this, &ShortPlayView::onMoveToPage);
    connect(m_watcher, &VisibilityWatcher::visibilityChanged, this, &ShortPlayView::onVisibilityChanged);

    // The connections above come first, so a signal raised during init or the first load already
    // finds the view listening.
    m_controller->init(m_drama, this, m_pager, [] {});
    // Without an app object no state changes arrive, and m_appResumed keeps its initial true.
    if (MyApp *app = MyApp::instance())
        connect(app, &MyApp::lifecycleStateChanged, this, &ShortPlayView::didChangeAppLifecycleState);
    _initializeFirstVideo();
}

ShortPlayView::~ShortPlayView()
{
    if (MyApp *app = MyApp::instance())
        disconnect(app, nullptr, this, nullptr);
    m_controller->endSubscription();
    // The pager is a child and outlives this destructor's body. Cutting its signals and its
    // builder now keeps it from calling into a view that is partly destroyed.
    disconnect(m_pager, nullptr, this, nullptr);
    m_pager->setBuilder({});
    // The players go one after another after the page; the pool lives until the last one is released.
    m_pool->setParent(nullptr);
    // With its parent removed, the pool is not deleted along with the view's children; this task
    // deletes it once the players are released.
    startDetached(ShortPlayerPool::closeAndDelete(m_pool), "ShortPlayView: release players");
}

// Makes the page widget for one episode, or returns null for an index outside the list. The player
// may still be null here; rebuildPages hands it over once the pool has it.
QWidget *ShortPlayView::buildPage(int index)
{
    if (index < 0 || index >= int(m_controller->episodes.size()))
        return nullptr;
    const ShortEpisodeDetailEntity &episode = m_controller->episodes[size_t(index)];
    const QString key = ShortPlayerPool::keyOf(episode);
    auto *item = new ShortPlayItem(episode, m_pool->get(key), m_controller);
    item->setFailed(m_pool->hasFailed(key));
    // Only the current page may show the paused state, since a tap pauses just that episode.
    item->setPaused(index == m_currentIndex && m_pausedByTap);
    connect(item, &ShortPlayItem::backRequested, this, &ShortPlayView::close);
    // The like goes to the page's own episode, which is not the current one while the pager moves.
    connect(item, &ShortPlayItem::likeTapped, this, [this, item] {
        if (LoginRouter::ensureSignedIn(this))
            startDetached(m_controller->favorite(item->episode().id.value_or(0)), "ShortPlayView: like");
    });
    connect(item, &ShortPlayItem::collectTapped, this, [this] {
        if (LoginRouter::ensureSignedIn(this))
            startDetached(m_controller->favoritePost(), "ShortPlayView: collect");
    });
    connect(item, &ShortPlayItem::followTapped, this, [this] {
        if (LoginRouter::ensureSignedIn(this))
            startDetached(m_controller->subscribe(m_controller->drama.authorUserId.value_or(QString())),
                          "ShortPlayView: follow");
    });
    connect(item, &ShortPlayItem::avatarTapped, this, [this] {
        if (!LoginRouter::ensureSignedIn(this))
            return;
        // Pauses before the author's page opens. The flag stays set on return, so the episode
        // waits for a tap or a page change.
        setPausedByTap(true);
        startDetached(OtherDynamicsPeopleInfoRouter::goToInfo(
                          this, m_controller->drama.authorUserId.value_or(QString())),
                      "ShortPlayView: author's page");
    });
    connect(item, &ShortPlayItem::shareTapped, this, [this] {
        if (LoginRouter::ensureSignedIn(this))
            openShareSheet();
    });
    connect(item, &ShortPlayItem::bottomBarTapped, this, [this] {
        if (LoginRouter::ensureSignedIn(this))
            openMoreSheet();
    });
    connect(item, &ShortPlayItem::commentTapped, this, [this] {
        // The callback may run after the view is gone, so it holds a QPointer and not a bare
        // `this`.
        if (LoginRouter::ensureSignedIn(this))
            ShortPlayCommentBottomSheet::open(m_controller, this, [self = QPointer<ShortPlayView>(this)] {
                if (self)
                    self->setPausedByTap(true);
            });
    });
    return item;
}

ShortPlayItem *ShortPlayView::itemAt(int index) const
{
    // The cast gives null both for a page that is not built and for a widget of another type, so
    // callers test one result.
    return qobject_cast<ShortPlayItem *>(m_pager->pageAt(index));
}

VideoPlayer *ShortPlayView::currentPlayer() const
{
    const auto &episodes = m_controller->episodes;
    if (m_currentIndex < 0 || m_currentIndex >= int(episodes.size()))
        return nullptr;
    // Also null while the player is still opening or after it failed; applyPlayState then finds
    // nothing to play and pauses the rest.
    return m_pool->get(ShortPlayerPool::keyOf(episodes[size_t(m_currentIndex)]));
}

// Brings the built pages in line with the episode list and the pool, in two passes. The first only
// compares, so no page is updated in place before it is known that all of them still fit; the
// second fills in the new values.
void ShortPlayView::rebuildPages()
{
    const auto &episodes = m_controller->episodes;
    m_pager->setPageCount(int(episodes.size()));
    // A page still showing its episode only takes the pool's player for it; one whose episode moved is made
    // again.
    const QList<int> built = m_pager->builtPages();
    for (const int i : built) {
        const ShortPlayItem *item = itemAt(i);
        // Ids are compared rather than positions: if episode 7 at index 2 is removed and 8 takes
        // its place, the page at 2 no longer fits.
        if (!item || i >= int(episodes.size()) || item->episode().id != episodes[size_t(i)].id) {
            m_pager->rebuild();
            return;
        }
    }
    // A page still on its episode takes the episode's new values (a like) and the pool's player for it.
    for (const int i : built) {
        // Not null here, as the first pass returned early if any built page had no item.
        ShortPlayItem *item = itemAt(i);
        item->setEpisode(episodes[size_t(i)]);
        const QString key = ShortPlayerPool::keyOf(item->episode());
        item->setPlayer(m_pool->get(key));
        item->setFailed(m_pool->hasFailed(key));
    }
}

DialogShareShortView *ShortPlayView::openShareSheet()
{
    auto *sheet = new DialogShareShortView(m_controller->drama);
    startDetached(Navigator::showBottomSheet(this, sheet), "ShortPlayView: share sheet");
    return sheet;
}

DialogShortMoreView *ShortPlayView::openMoreSheet()
{
    QPointer<ShortPlayView> self(this);
    // The sheet can call back after the view is destroyed, so the guard is tested before sharing.
    auto *sheet = new DialogShortMoreView(m_controller, [self] {
        if (self)
            self->openShareSheet();
    });
    startDetached(Navigator::showBottomSheet(this, sheet), "ShortPlayView: more sheet");
    return sheet;
}

void ShortPlayView::setPausedByTap(bool paused)
{
    // Set before applyPlayState, which reads the flag to decide whether the current player runs.
    m_pausedByTap = paused;
    applyPlayState();
    for (const int i : m_pager->builtPages()) {
        if (ShortPlayItem *item = itemAt(i))
            item->setPaused(paused && i == m_currentIndex);
    }
}

void ShortPlayView::close()
{
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->removeRoute(this);
}

void ShortPlayView::_initializeFirstVideo()
{
    QPointer<ShortPlayView> self(this);
    // The callback runs when the controller has loaded the episodes, possibly after the view was
    // closed, hence the guard.
    auto loading = m_controller->loadVideos([self] {
        if (!self)
            return;
        ShortPlayController *controller = self->m_controller;
        // Only the first episode gets a player until the first page change builds the window.
        self->m_pool->setWindow({ShortPlayerPool::keyOf(controller->episodes.front())});
        startDetached(self->_initAndPlayVideo(0), "ShortPlayView: first episode");
        // Current directly (the comment count stays the drama's); its watch record goes out now, as every
        // later episode's does when it becomes current.
        controller->currentVideoBean = controller->episodes.front();
        startDetached(controller->addBrowse([] {}), "ShortPlayView: first watch record");
    });
    startDetached(std::move(loading), "ShortPlayView: episodes");
}

// Runs one page change from start to end. State that must be right at once (current index, tap
// pause, the controller's episode) is set before the first wait; players are made after it. An
// index outside the list is ignored and reports no signal.
QCoro::Task<void> ShortPlayView::_handlePageChange(int index)
{
    const int count = int(m_controller->episodes.size());
    if (count == 0 || index < 0 || index >= count)
        co_return;
    QPointer<ShortPlayView> self(this);
    // Gives this change its own number. If the change to page 1 has number 1 and the reader swipes
    // on to page 2 while it waits, the counter becomes 2, and the first change sees 2 != 1 and
    // does no more.
    const quint64 change = ++m_pageChanges;
    const auto overtaken = [this, change] { return change != m_pageChanges; };
    const int previous = m_currentIndex;
    m_currentIndex = index;
    // Going from 2 to 3 is a step and keeps the neighbours' players; from 2 to 5 the distance is
    // 3, a jump.
    const bool jump = std::abs(index - previous) > 1;
    // m_currentIndex is already the new page, so clearing the pause refreshes the marks for that
    // page, and the new episode is free to play.
    if (m_pausedByTap)
        setPausedByTap(false);
    m_controller->setCurrentVideoBean(index);
    // Nothing plays while the new window is being built; _initAndPlayVideo starts the current
    // player again.
    _pauseAllControllers();
    try {
        // A jump lets every player but the target's go before the new window is built.
        if (jump)
            m_pool->setWindow({ShortPlayerPool::keyOf(m_controller->episodes[size_t(index)])});
        auto window = _manageControllerWindow(index);
        co_await std::move(window);
        // Tested before overtaken(), which reads a member through `this` and must not run once the
        // view is gone.
        if (!self)
            co_return;
        // The list may have become shorter during the wait, so the index is checked again.
        if (!overtaken() && index < int(m_controller->episodes.size())) {
            auto playing = _initAndPlayVideo(index);
            co_await std::move(playing);
            if (!self)
                co_return;
        }
        if (!overtaken())
            m_controller->onPageChanged(index);
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("Error handling page change: ") +
                                  QString::fromStdString(e.what());
    }
    // Reached after an error or an overtaking as well, so whoever waits for the signal is not left
    // hanging by either.
    if (self)
        emit pageChangeHandled(index);
}

QCoro::Task<void> ShortPlayView::_manageControllerWindow(int index)
{
    // A copy, because the controller may change its list while a player is opening.
    const std::vector<ShortEpisodeDetailEntity> episodes = m_controller->episodes;
    const int count = int(episodes.size());
    if (count == 0)
        co_return;
    QPointer<ShortPlayView> self(this);
    // Reads the counter without raising it: the caller's page change already did, and this window
    // belongs to that change.
    const quint64 change = m_pageChanges;
    // The clamps cut the window at the ends of the list. With 10 episodes, index 4 gives 3 to 5,
    // index 0 gives 0 to 1 and index 9 gives 8 to 9.
    const int start = std::clamp(index - 1, 0, count - 1);
    const int end = std::clamp(index + 1, 0, count - 1);
    QSet<QString> keep;
    for (int i = start; i <= end; ++i)
        keep.insert(ShortPlayerPool::keyOf(episodes[size_t(i)]));
    // Players outside the window go, and so do those still opening for pages already left.
    m_pool->setWindow(keep);
    if (index >= count)
        co_return;
    // The current episode's player first, then the previous one, then the next one; a newer page change
    // takes over from here.
    QList<int> order{index};
    if (start < index)
        order << start;
    if (index < end)
        order << end;
    for (const int i : std::as_const(order)) {
        // Checked before each creation, so an overtaken change opens no further neighbours.
        if (change != m_pageChanges)
            co_return;
        auto creating = m_pool->getOrCreate(episodes[size_t(i)]);
        co_await std::move(creating);
        if (!self)
            co_return;
    }
}

QCoro::Task<void> ShortPlayView::_initAndPlayVideo(int index)
{
    if (index < 0 || index >= int(m_controller->episodes.size()))
        co_return;
    QPointer<ShortPlayView> self(this);
    // Copied because a reference into the controller's list might not outlive the wait below.
    const ShortEpisodeDetailEntity episode = m_controller->episodes[size_t(index)];
    // After a page change the window step has usually pooled this player already, and the call
    // then returns it without opening another.
    auto creating = m_pool->getOrCreate(episode);
    co_await std::move(creating);
    if (!self)
        co_return;
    // Works from m_currentIndex, not from `index`, so a call that finishes late cannot start the
    // video of a page already left. rebuildPages then passes the new player to its page.
    applyPlayState();
    rebuildPages();
}

void ShortPlayView::applyPlayState()
{
    // If any of the three conditions fails, `current` is null, matches no pooled player, and the
    // loop pauses them all.
    const VideoPlayer *current = m_active && m_appResumed && !m_pausedByTap ? currentPlayer() : nullptr;
    for (VideoPlayer *player : m_pool->players()) {
        if (player == current)
            player->play();
        else
            player->pause();
    }
}

void ShortPlayView::_pauseAllControllers()
{
    for (VideoPlayer *player : m_pool->players())
        player->pause();
}

void ShortPlayView::onVisibilityChanged(double fraction)
{
    // The comparison is strict: exactly half visible is not active. m_active starts false, so
    // nothing plays until the first report above half.
    m_active = fraction > kActiveFraction;
    rebuildPages();
    applyPlayState();
}

void ShortPlayView::didChangeAppLifecycleState(AppLifecycleState state)
{
    // The old value is kept so that only a real crossing acts; a move between two states that are
    // both not resumed does nothing. A hidden page just records the state for the next
    // applyPlayState.
    const bool wasResumed = m_appResumed;
    m_appResumed = state == AppLifecycleState::resumed;
    if (!m_active)
        return;
    if (!wasResumed && m_appResumed)
        startDetached(_cleanupAndReinitializeCurrentVideo(), "ShortPlayView: back to the foreground");
    else if (wasResumed && !m_appResumed)
        _pauseAllControllers();
}

// Replaces the current episode's player when the app returns: pause all, release the old one, wait
// briefly, make a new one. With no pooled player it goes straight to making one. A pause by tap
// survives, as applyPlayState still honours it.
QCoro::Task<void> ShortPlayView::_cleanupAndReinitializeCurrentVideo()
{
    const auto &episodes = m_controller->episodes;
    if (m_currentIndex < 0 || m_currentIndex >= int(episodes.size()))
        co_return;
    QPointer<ShortPlayView> self(this);
    _pauseAllControllers();
    const QString key = ShortPlayerPool::keyOf(episodes[size_t(m_currentIndex)]);
    if (m_pool->get(key)) {
        // Removing the player leaves the pool's window as it is, so the same key may be created
        // again below.
        auto removing = m_pool->remove(key);
        co_await std::move(removing);
        if (!self)
            co_return;
        auto pause = QCoro::sleepFor(reinitializeDelay);
        co_await std::move(pause);
        if (!self)
            co_return;
    }
    // m_currentIndex is read again after the waits, so a page change in between directs this to
    // the page now shown.
    auto playing = _initAndPlayVideo(m_currentIndex);
    co_await std::move(playing);
}

void ShortPlayView::onMoveToPage(int index)
{
    // The list may have changed length, so the pager learns the new count before it is asked to
    // move.
    m_pager->setPageCount(int(m_controller->episodes.size()));
    if (index == m_pager->page()) {
        // The page stays where it is but shows the next episode now: that is the page change.
        rebuildPages();
        startDetached(_handlePageChange(index), "ShortPlayView: page change");
    } else {
        // The move itself raises pageChanged, which runs _handlePageChange; calling it here too
        // would handle the change twice.
        m_pager->animateToPage(index);
    }
}
