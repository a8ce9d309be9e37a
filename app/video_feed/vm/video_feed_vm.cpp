/*
 * Runs the state behind one open video feed and the network calls that change it. init puts the
 * opened post first, sends its view record through addBrowse and then starts loadVideos, which
 * appends list pages; onPageChanged moves currentIndex and currentPost together and asks for
 * further pages near the end. Posts are shared records, so a change made through currentPost shows
 * in the list as well. Comment work is passed to a CommentEngine, whose policy callbacks reach
 * back into the current post. Coroutines that touch members after a wait first check a QPointer to
 * this object, since the page can close meanwhile.
 */
#include "app/video_feed/vm/video_feed_vm.h"

#include <algorithm>

#include "app/dynamics/api_dynamics.h"
#include "app/dynamics/comments/comment_composer_sheet.h"
#include "app/dynamics/comments/comment_engine.h"
#include "app/dynamics/entity/dynamics_list_entity.h"
#include "app/event/dynamics_collect_event.h"
#include "app/event/dynamics_del_event.h"
#include "app/event/dynamics_follow_event.h"
#include "app/event/dynamics_like_event.h"
#include "app/main.h"
#include "app/router/navigator.h"
#include "app/utils/detached_task.h"

namespace video_feed_vm_detail {

// Builds the page loader that the comment calls below hand to the engine. The post id is captured
// by value, so the loader stays bound to that post even if the feed moves on while pages are being
// fetched. An empty parentId is sent as a default Json, a filled one as its text.
CommentEngine::PageRequest postCommentPages(std::int64_t postId)
{
    return [postId](int page, QString parentId) {
        return ApiDynamics::instance().getCommentList(postId, page,
                                                      parentId.isEmpty() ? Json() : Json(parentId));
    };
}

} // namespace video_feed_vm_detail

VideoFeedVm::VideoFeedVm(QObject *parent) : QObject(parent)
{
    CommentEngine::Policy policy;
    policy.deleteRequest = [](std::int64_t id) { return ApiDynamics::instance().deleteComment(id); };
    // The target post is looked up when the comment is sent, not when the engine is built, so it
    // goes to the post current at that moment. With no current post the id sent is 0.
    policy.sendRequest = [this](QString text, QString images, QString parentId, QString targetUid) {
        const DynamicsDetailEntity *post = currentItem();
        return ApiDynamics::instance().comment(post ? post->id.value_or(0) : 0, std::move(text),
                                               std::move(images), std::move(parentId), std::move(targetUid));
    };
    policy.likeRequest = [](std::int64_t id) { return ApiDynamics::instance().commentLike(Json(id)); };
    // Writes the engine's count into the list record with the current item's id, so the number on
    // the page follows the comment list. Without a current item it returns before changed() is
    // emitted.
    policy.counted = [this] {
        const DynamicsDetailEntity *current = currentItem();
        if (!current)
            return;
        const std::int64_t id = current->id.value_or(0);
        const auto same = std::find_if(posts.begin(), posts.end(),
                                       [id](const Post &post) { return post && post->id.value_or(0) == id; });
        if (same != posts.end())
            (*same)->commentTotal = m_comments->count();
        emit changed();
    };
    policy.deleted = [this] {
        if (DynamicsDetailEntity *current = currentItem())
            current->commentTotal = current->commentTotal.value_or(0) - 1;
        emit changed();
    };
    // m_context is a QPointer, so this yields null once the page widget has been destroyed.
    policy.context = [this]() -> QWidget * { return m_context; };
    m_comments = new CommentEngine(std::move(policy), this);
}

// Prefers the list slot at currentIndex and falls back to currentPost when the index is out of
// range or the slot is null, for instance after the list has been emptied. The pointer is borrowed
// from the shared record, so it should not be kept across a wait.
DynamicsDetailEntity *VideoFeedVm::currentItem() const
{
    if (currentIndex >= 0 && currentIndex < int(posts.size()) && posts[std::size_t(currentIndex)])
        return posts[std::size_t(currentIndex)].get();
    return currentPost.get();
}

QCoro::Task<void> VideoFeedVm::onRefreshComments(std::int64_t postId)
{
    // Not a coroutine itself: it hands on the engine's own task, so awaiting this call awaits the
    // engine's work. The two loaders below do the same.
    return m_comments->refresh(video_feed_vm_detail::postCommentPages(postId));
}

QCoro::Task<void> VideoFeedVm::loadComment(std::int64_t postId)
{
    return m_comments->loadNextPage(video_feed_vm_detail::postCommentPages(postId));
}

QCoro::Task<void> VideoFeedVm::loadSecondComment(std::int64_t postId, QString parentId)
{
    return m_comments->loadReplyPage(std::move(parentId), video_feed_vm_detail::postCommentPages(postId));
}

QCoro::Task<void> VideoFeedVm::deleteComment(int index, std::int64_t commentId, int level, int level2Index)
{
    return m_comments->deleteComment(index, commentId, level, level2Index);
}

void VideoFeedVm::judgeSameReply(const QString &target, const QString &parentId, const QString &repliedId)
{
    m_comments->judgeSameReply(target, parentId, repliedId);
}

void VideoFeedVm::showBottomInput(QWidget *context)
{
    CommentComposerSheet::open(m_comments, context);
}

VideoFeedVm::~VideoFeedVm()
{
    // The deletion handler registered in init captures this, so it has to be off the bus before
    // the object goes.
    endSubscription();
}

void VideoFeedVm::endSubscription()
{
    // exchange sets the id to 0 before cancel runs, so a second call, such as the destructor's
    // after an earlier explicit one, does nothing and isSubscribed() is already false.
    if (m_subscription)
        app_main::eventBus().cancel(std::exchange(m_subscription, 0));
}

// Linear search that returns -1 when nothing matches. It dereferences each entry it visits, so
// posts must hold no null pointers; a record without an id counts as id 0.
int VideoFeedVm::indexOf(std::int64_t postId) const
{
    for (int i = 0; i < int(posts.size()); ++i) {
        if (posts[size_t(i)]->id.value_or(0) == postId)
            return i;
    }
    return -1;
}

QCoro::Task<void> VideoFeedVm::favorite(std::int64_t id)
{
    return toggle(id, false);
}

QCoro::Task<void> VideoFeedVm::favoritePost(std::int64_t id)
{
    return toggle(id, true);
}

QCoro::Task<void> VideoFeedVm::toggle(std::int64_t id, bool collect)
{
    QPointer<VideoFeedVm> self(this);
    ApiDynamics &api = ApiDynamics::instance();
    const BaseResponse response = co_await (collect ? api.dynamicsCollect(id) : api.dynamicsLike(id));
    if (!self || !response.isSuccess())
        co_return;
    // The position is looked up after the answer, because the list may have grown or lost posts
    // during the wait. A post that has left the list gets neither a new flag nor an event.
    const int index = indexOf(id);
    if (index < 0)
        co_return;
    DynamicsDetailEntity &post = *posts[size_t(index)];
    std::optional<std::int64_t> &flag = collect ? post.isCollect : post.isLike;
    std::int64_t &total = collect ? post.collectTotal : post.likeTotal;
    // An unset flag compares unequal to 1 and so counts as off. From flag 1 and total 5 the result
    // is 0 and 4; from an unset flag and total 5 it is 1 and 6. A total already at 0 stays there
    // when the flag goes off.
    if (flag == 1) {
        flag = 0;
        total = std::max<std::int64_t>(0, total - 1);
    } else {
        flag = 1;
        total += 1;
    }
    if (collect)
        app_main::eventBus().fire(DynamicsCollectEvent{});
    else
        app_main::eventBus().fire(DynamicsLikeEvent{id, int(*flag), total});
    emit changed();
}

QCoro::Task<void> VideoFeedVm::subscribe(QString userId)
{
    QPointer<VideoFeedVm> self(this);
    const BaseResponse response = co_await ApiDynamics::instance().userFollow(userId);
    if (!self || !response.isSuccess() || !currentPost)
        co_return;
    // The current post is the very record the list holds, so the list sees the change too.
    currentPost->isFollowerAuthor = currentPost->isFollowerAuthor == 1 ? 0 : 1;
    app_main::eventBus().fire(DynamicsFollowEvent{});
    emit changed();
}

QCoro::Task<void> VideoFeedVm::init(DynamicsDetailEntity opened, int mode, QWidget *context)
{
    QPointer<VideoFeedVm> self(this);
    m_context = context;
    this->mode = mode;
    // A repeated init keeps the existing subscription, so one deletion notice does not run
    // onDeleted twice.
    if (!m_subscription) {
        m_subscription = app_main::eventBus().on<DynamicsDelEvent>(
            this, [this](const DynamicsDelEvent &event) { onDeleted(event.id); });
    }
    auto request = ApiDynamics::instance().getDynamicsDetail(opened.id.value_or(0));
    const BaseResponse detail = co_await std::move(request);
    if (!self)
        co_return;
    if (detail.isSuccess()) {
        if (const auto full = detail.read<DynamicsDetailEntity>(ReadMode::strict, Decrypt::no))
            opened = *full;
    }
    posts.clear();
    posts.push_back(std::make_shared<DynamicsDetailEntity>(std::move(opened)));
    openedPostId = posts.front()->id.value_or(0);
    currentIndex = 0;
    currentPost = posts.front();
    m_comments->setCount(currentPost->commentTotal.value_or(0));
    emit changed();
    // The list page is started from the completion, after the view record is answered. It runs
    // detached, so init finishes without waiting for it, and it captures the QPointer because the
    // view-model may be gone by then.
    auto browsing = addBrowse([self] {
        if (self)
            startDetached(self->loadVideos([] {}), "VideoFeedVm: first list page");
    });
    co_await std::move(browsing);
}

QCoro::Task<void> VideoFeedVm::loadVideos(std::function<void()> completion)
{
    QPointer<VideoFeedVm> self(this);
    ApiDynamics::FeedQuery query;
    query.hotOrd = "1";
    query.type = "2";
    query.postType = "1";
    query.circleId = mode == kModeCircle ? "-1" : "";
    query.isRefresh = false;
    // The page number is copied because `page` can change during the wait, and the checks below
    // must refer to the page that was requested.
    const int asked = page;
    auto request = ApiDynamics::instance().getDynamicsList(asked, kPageSize, query);
    const BaseResponse response = co_await std::move(request);
    if (!self)
        co_return;
    // A failed page is asked again next time instead of skipped for good.
    const auto askAgain = [this, asked] {
        // If page 3 fails, `page` drops to 2 and the next onPageChanged raises it to 3 again. The
        // second condition leaves the number alone if it has moved on in the meantime.
        if (asked > 1 && page == asked)
            page = asked - 1;
    };
    if (!response.isSuccess()) {
        askAgain();
        co_return;
    }
    const auto read = response.read<DynamicsListEntity>(ReadMode::strict, Decrypt::no);
    if (!read) {
        askAgain();
        co_return;
    }
    const QList<DynamicsDetailEntity> fetched = read->lists.value_or(QList<DynamicsDetailEntity>());
    if (fetched.isEmpty())
        hasMore = false;
    for (const DynamicsDetailEntity &post : fetched) {
        // The opened post already stands first, so its copy from the list is left out; a page of
        // 20 that contains it adds 19.
        if (post.id.value_or(0) != openedPostId)
            posts.push_back(std::make_shared<DynamicsDetailEntity>(post));
    }
    if (posts.empty())
        hasMore = false;
    // After init the front post is normally the opened one, already recorded, so addBrowse just
    // runs the completion. This is the one place that passes the completion on: a later page or a
    // failed request ends without calling it.
    if (asked == 1 && !posts.empty()) {
        currentPost = posts.front();
        auto browsing = addBrowse(std::move(completion));
        co_await std::move(browsing);
        if (!self)
            co_return;
    }
    emit changed();
}

QCoro::Task<void> VideoFeedVm::addBrowse(std::function<void()> completion)
{
    // lastBrowsedId starts at 0, so a post without an id is not recorded either. The completion
    // still runs, because init relies on it to start the first list page.
    if (!currentPost || currentPost->id.value_or(0) == lastBrowsedId) {
        if (completion)
            completion();
        co_return;
    }
    QPointer<VideoFeedVm> self(this);
    m_comments->setCount(currentPost->commentTotal.value_or(0));
    auto request = ApiDynamics::instance().addBrowse(currentPost->id.value_or(0));
    const BaseResponse response = co_await std::move(request);
    if (!self)
        co_return;
    const std::int64_t current = currentPost ? currentPost->id.value_or(0) : 0;
    lastBrowsedId = current;
    if (currentPost && ApiDynamics::reportsGone(response)) {
        // When the front post is gone the deletion is announced on the bus, where onDeleted
        // listens too, and the page closes. A post further down is just dropped from this list.
        if (!posts.empty() && posts.front()->id.value_or(0) == current) {
            app_main::eventBus().fire(DynamicsDelEvent{current});
            closePage();
        } else {
            std::erase_if(posts, [current](const Post &p) { return p->id.value_or(0) == current; });
        }
    }
    if (completion)
        completion();
}

QCoro::Task<void> VideoFeedVm::onPageChanged(int index)
{
    if (index < 0 || index >= int(posts.size()))
        co_return;
    QPointer<VideoFeedVm> self(this);
    currentIndex = index;
    currentPost = posts[size_t(index)];
    // Detached, so asking for the next list page does not wait for the view record.
    startDetached(addBrowse([] {}), "VideoFeedVm: view record");
    // With 21 posts the next page is asked from index 19 on. isLoadingMore is set before the wait,
    // so further swipes meanwhile do not raise `page` a second time.
    if (!isLoadingMore && hasMore && index >= int(posts.size()) - 2) {
        isLoadingMore = true;
        ++page;
        auto loading = loadVideos([] {});
        co_await std::move(loading);
        if (self)
            isLoadingMore = false;
    }
}

void VideoFeedVm::onDeleted(std::int64_t id)
{
    const int index = indexOf(id);
    if (index < 0)
        return;
    posts.erase(posts.begin() + index);
    // Removing the last of 5 posts while index 4 is current moves the index to 3; an emptied list
    // gives 0. currentPost keeps its own reference, so its record survives the removal.
    if (currentIndex >= int(posts.size()))
        currentIndex = std::max(0, int(posts.size()) - 1);
    emit changed();
}

void VideoFeedVm::closePage()
{
    // Does nothing when the page widget is already destroyed or no navigator is found for it.
    if (!m_context)
        return;
    if (Navigator *navigator = Navigator::maybeOf(m_context))
        navigator->removeRoute(m_context);
}
