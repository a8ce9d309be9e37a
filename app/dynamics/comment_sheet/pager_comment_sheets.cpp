/*
 * Fills a CommentSheetSource from a short play controller or a video feed view-model, so that one
 * sheet class serves both. The functions hold the view-model through a QPointer and test it on
 * each call, since the sheet may outlive it. Once it is gone, a requested task ends at once, the
 * owner is an empty text and the other calls do nothing. Current episode or post is looked up at
 * call time, so the answers follow the pager while the sheet stays open.
 */
#include "app/dynamics/comment_sheet/pager_comment_sheets.h"

#include <QPointer>

#include <utility>

#include "app/utils/json_util.h"
#include "app/video_feed/vm/video_feed_vm.h"
#include "app/views/short/controller/short_play_controller.h"

namespace {

// What a sheet asks of a view-model that is already gone: nothing.
QCoro::Task<void> pagerSheetNothing()
{
    // The co_return makes this a coroutine, so callers get a real task to await or detach and need
    // no special case.
    co_return;
}

} // namespace

CommentSheetSource ShortPlayCommentBottomSheet::sourceOf(ShortPlayController *controller,
                                                         std::function<void()> pausePlayer)
{
    const QPointer<ShortPlayController> c(controller);
    CommentSheetSource source;
    // The controller is used directly here, so it must not be null when the source is built; only
    // the later calls allow for its absence.
    source.engine = controller->comments();
    source.ownerUid = [c] {
        const ShortEpisodeDetailEntity *episode = c ? c->currentEpisode() : nullptr;
        // idText gives the id as text, the form the sheet compares with the signed-in user's uid.
        return episode ? json_util::idText(Json{{"userId", episode->userId}}, "userId") : QString();
    };
    // The refresh is not awaited: the pull's indicator ends at once, the list fills when page 1 lands.
    source.refresh = [c]() -> QCoro::Task<void> {
        if (c)
            c->onRefreshComments();
        return pagerSheetNothing();
    };
    source.loadMore = [c] { return c ? c->loadCommentNew() : pagerSheetNothing(); };
    // With this off, the sheet detaches the task and shows no indicator while the page loads.
    source.loadMoreWaits = false;
    source.loadReplies = [c](QString parentId) {
        return c ? c->loadSecondComment(std::move(parentId)) : pagerSheetNothing();
    };
    source.judgeSameReply = [c](const QString &target, const QString &parentId, const QString &repliedId) {
        if (c)
            c->judgeSameReply(target, parentId, repliedId);
    };
    source.deleteComment = [c](int index, std::int64_t id, int level, int level2Index) {
        return c ? c->deleteComment(index, id, level, level2Index) : pagerSheetNothing();
    };
    source.showComposer = [c](QWidget *context) {
        if (c)
            c->showBottomInput(context);
    };
    source.pausePlayer = std::move(pausePlayer);
    source.offersPin = true;
    source.roundedTop = true;
    return source;
}

CommentBottomSheet *ShortPlayCommentBottomSheet::open(ShortPlayController *controller, QWidget *context,
                                                      std::function<void()> pausePlayer)
{
    return CommentBottomSheet::open(sourceOf(controller, std::move(pausePlayer)), context);
}

CommentSheetSource VideoFeedCommentBottomSheet::sourceOf(VideoFeedVm *vm, std::int64_t postId,
                                                         std::function<void()> pausePlayer)
{
    const QPointer<VideoFeedVm> v(vm);
    CommentSheetSource source;
    source.engine = vm->comments();
    source.ownerUid = [v] {
        const DynamicsDetailEntity *post = v ? v->currentItem() : nullptr;
        return post ? post->userId : QString();
    };
    // A refresh stays with the post the sheet was opened for, while the owner and the replies go
    // by the current item.
    source.refresh = [v, postId] { return v ? v->onRefreshComments(postId) : pagerSheetNothing(); };
    // The next page belongs to the post viewed last.
    source.loadMore = [v] { return v ? v->loadComment(v->lastBrowsedId) : pagerSheetNothing(); };
    // The sheet keeps its load-more indicator up until this task ends, and asks no further page
    // meanwhile.
    source.loadMoreWaits = true;
    source.loadReplies = [v](QString parentId) {
        if (!v)
            return pagerSheetNothing();
        const DynamicsDetailEntity *post = v->currentItem();
        // Without a current post, or with a post that has no id, the replies are asked with post
        // id 0.
        return v->loadSecondComment(post ? post->id.value_or(0) : 0, std::move(parentId));
    };
    source.judgeSameReply = [v](const QString &target, const QString &parentId, const QString &repliedId) {
        if (v)
            v->judgeSameReply(target, parentId, repliedId);
    };
    source.deleteComment = [v](int index, std::int64_t id, int level, int level2Index) {
        return v ? v->deleteComment(index, id, level, level2Index) : pagerSheetNothing();
    };
    source.showComposer = [v](QWidget *context) {
        if (v)
            v->showBottomInput(context);
    };
    source.pausePlayer = std::move(pausePlayer);
    // offersPin and roundedTop keep their default of false: this sheet has square corners and its
    // menu no pin row.
    return source;
}

CommentBottomSheet *VideoFeedCommentBottomSheet::open(VideoFeedVm *vm, std::int64_t postId, QWidget *context,
                                                      std::function<void()> pausePlayer)
{
    return CommentBottomSheet::open(sourceOf(vm, postId, std::move(pausePlayer)), context);
}
