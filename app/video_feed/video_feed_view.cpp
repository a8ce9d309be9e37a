#include "app/video_feed/video_feed_view.h"

#include <QVBoxLayout>

#include "app/components/vertical_pager.h"
#include "app/components/visibility_watcher.h"
#include "app/event/home_tab_refresh_event.h"
#include "app/main.h"
#include "app/my_app.h"
#include "app/router/navigator.h"
#include "app/utils/detached_task.h"
#include "app/video_feed/vm/video_feed_vm.h"
#include "app/video_feed/widgets/short_video_item.h"

VideoFeedView::VideoFeedView(QList<DynamicsDetailEntity> posts, int mode, QWidget *parent)
    : QWidget(parent), m_posts(std::move(posts)), m_mode(mode)
{
    setObjectName(QStringLiteral("VideoFeedView"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#VideoFeedView { background: black; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pager = new VerticalPager(this);
    layout->addWidget(m_pager);
    m_vm = new VideoFeedVm(this);
    m_watcher = new VisibilityWatcher(this);
    m_pager->setBuilder([this](int index) { return buildPage(index); });
    connect(m_pager, &VerticalPager::pageChanged, this, &VideoFeedView::onPageChanged);
    connect(m_pager, &VerticalPager::tapped, this, [this] {
        if (ShortVideoItem *item = currentItem())
            item->clickPlay();
    });
    connect(m_vm, &VideoFeedVm::changed, this, &VideoFeedView::onListChanged);
    connect(m_watcher, &VisibilityWatcher::visibilityChanged, this, &VideoFeedView::onVisibilityChanged);
    if (MyApp *app = MyApp::instance())
        connect(app, &MyApp::lifecycleStateChanged, this, &VideoFeedView::didChangeAppLifecycleState);
    if (!m_posts.isEmpty())
        startDetached(m_vm->init(m_posts.first(), m_mode, this), "VideoFeedView: opening");
}

VideoFeedView::~VideoFeedView()
{
    if (MyApp *app = MyApp::instance())
        disconnect(app, nullptr, this, nullptr);
    m_vm->endSubscription();
    disconnect(m_pager, nullptr, this, nullptr);
    m_pager->setBuilder({});
}

QWidget *VideoFeedView::buildPage(int index)
{
    if (index < 0 || index >= int(m_vm->posts.size()))
        return nullptr;
    auto *item = new ShortVideoItem(m_vm->posts[size_t(index)], index == m_vm->currentIndex);
    connect(item, &ShortVideoItem::backRequested, this, &VideoFeedView::close);
    return item;
}

QList<ShortVideoItem *> VideoFeedView::items() const
{
    QList<ShortVideoItem *> out;
    for (const int index : m_pager->builtPages()) {
        if (auto *item = qobject_cast<ShortVideoItem *>(m_pager->pageAt(index)))
            out << item;
    }
    return out;
}

ShortVideoItem *VideoFeedView::itemFor(std::int64_t postId) const
{
    for (ShortVideoItem *item : items()) {
        if (item->postId() == postId)
            return item;
    }
    return nullptr;
}

ShortVideoItem *VideoFeedView::currentItem() const
{
    return itemFor(m_currentId);
}

void VideoFeedView::onListChanged()
{
    const auto &posts = m_vm->posts;
    if (m_currentId == 0 && m_vm->currentPost)
        // The opened post, current from the start (the view-model records it itself).
        m_currentId = m_vm->currentPost->id.value_or(0);
    const int index = m_vm->indexOf(m_currentId);
    const int page = index >= 0 ? index : std::clamp(m_pager->page(), 0, std::max(0, int(posts.size()) - 1));
    m_pager->setPageCount(int(posts.size()));
    // Pages follow their posts (found by id, so a page keeps its player); a post that went takes its page.
    m_pager->reindex(
        [this](QWidget *widget) {
            const auto *item = qobject_cast<ShortVideoItem *>(widget);
            return item ? m_vm->indexOf(item->postId()) : -1;
        },
        page);
    if (posts.empty())
        return;
    if (index < 0)
        onPageChanged(page); // the current post went: the one now in its place is current
    else
        resumeCurrentOnly();
}

void VideoFeedView::onPageChanged(int index)
{
    const auto &posts = m_vm->posts;
    if (index < 0 || index >= int(posts.size()))
        return;
    m_currentId = posts[size_t(index)]->id.value_or(0);
    m_vm->currentIndex = index;
    startDetached(m_vm->onPageChanged(index), "VideoFeedView: page change");
    resumeCurrentOnly();
    emit pageChangeHandled(index);
}

void VideoFeedView::resumeCurrentOnly()
{
    ShortVideoItem *current = currentItem();
    for (ShortVideoItem *item : items()) {
        item->setActive(item == current);
        if (item == current)
            item->resume();
        else
            item->pause();
    }
}

void VideoFeedView::pauseAll()
{
    for (ShortVideoItem *item : items())
        item->pause();
}

void VideoFeedView::onVisibilityChanged(double fraction)
{
    m_feedVisible = fraction > kVisibleFraction;
    app_main::eventBus().fire(HomeTabRefreshEvent{});
}

void VideoFeedView::didChangeAppLifecycleState(AppLifecycleState state)
{
    const bool wasResumed = m_appResumed;
    m_appResumed = state == AppLifecycleState::resumed;
    if (!m_feedVisible)
        return;
    if (!wasResumed && m_appResumed)
        resumeCurrentOnly();
    else if (wasResumed && !m_appResumed)
        pauseAll();
}

void VideoFeedView::close()
{
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->removeRoute(this);
}
