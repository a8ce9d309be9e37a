// The driver's commands for the comments the two pagers keep for their current episode or video post,
// through the pager's own calls and its composer.
//
//   {"cmd":"pagerComments","pager":"drama"|"video"}  the current item's comments read from page 1 again ->
//        {"count", "comments": [{"id", "userId", "content", "replies": [{"id", "userId", "content"}]}]}
//   {"cmd":"pagerCommentSend","pager","text"[,"parent": a top-level comment's id,"target": {"id","name"}]}
//        the composer over the pager, the text typed, then "发送" -> {"sent", "count", "toast"} once the send
//        ended
//   {"cmd":"pagerCommentDelete","pager","comment": its id}
//        deletes that top-level comment -> {"gone", "count"}

#include <QPushButton>

#include <functional>

#include "app/dynamics/comments/comment_composer_sheet.h"
#include "app/dynamics/comments/comment_engine.h"
#include "app/dynamics/widgets/comment_composer.h"
#include "app/dynamics/widgets/special_text_field.h"
#include "app/router/navigator.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/video_feed/video_feed_view.h"
#include "app/video_feed/vm/video_feed_vm.h"
#include "app/views/short/controller/short_play_controller.h"
#include "app/views/short/play/short_play_view.h"
#include "tests/e2e/client_driver/driver_commands.h"

namespace driver_pager_comment_commands {

using namespace driver_commands;

// One pager's comment calls, whichever pager the command names.
struct PagerCommentsOf {
    QWidget *page = nullptr;
    // A plain pointer into the pager. The command handlers wrap it in a QPointer before their
    // first wait, because the page can close while a coroutine is suspended.
    CommentEngine *engine = nullptr;
    std::function<void()> refresh;
    std::function<void()> compose;
    // Takes the target and the parent. The parent is handed on twice, as both the second and the
    // third argument of judgeSameReply. Two empty strings mean the comment answers nobody.
    std::function<void(QString, QString)> judge;
    std::function<QCoro::Task<void>(int, std::int64_t)> remove;
};

// Binds both pagers to one set of calls, so the handlers below need no branch of their own.
// "drama" picks the episode pager and any other value picks the video feed. The closures hold
// plain pointers to the page's objects, so they must run while that page is still open.
PagerCommentsOf pagerCommentsOf(const Json &command, DriverContext &c)
{
    PagerCommentsOf of;
    if (text(command, "pager") == QLatin1String("drama")) {
        ShortPlayView &view = requirePage<ShortPlayView>(c, "an episode pager");
        ShortPlayController *pager = view.controller();
        of.page = &view;
        of.engine = pager->comments();
        of.refresh = [pager] { pager->onRefreshComments(); };
        of.compose = [pager, &view] { pager->showBottomInput(&view); };
        of.judge = [pager](QString target, QString parent) { pager->judgeSameReply(target, parent, parent); };
        of.remove = [pager](int index, std::int64_t id) { return pager->deleteComment(index, id, 1); };
        return of;
    }
    VideoFeedView &view = requirePage<VideoFeedView>(c, "a video feed");
    VideoFeedVm *feed = view.vm();
    // Read once, when the command starts: a refresh asks for this post even if the feed has moved
    // on by then. It is 0 when there is no current post or the post carries no id.
    const std::int64_t post = feed->currentPost ? feed->currentPost->id.value_or(0) : 0;
    of.page = &view;
    of.engine = feed->comments();
    // The feed's refresh is a task while this slot returns nothing, so it is started detached. Its
    // end is seen through the engine's isLoading, not by awaiting it.
    of.refresh = [feed, post] { startDetached(feed->onRefreshComments(post), "driver: pager comments"); };
    of.compose = [feed, &view] { feed->showBottomInput(&view); };
    of.judge = [feed](QString target, QString parent) { feed->judgeSameReply(target, parent, parent); };
    of.remove = [feed](int index, std::int64_t id) { return feed->deleteComment(index, id, 1); };
    return of;
}

// Unset fields become 0 or an empty string, so the three keys are present in every answer.
Json pagerCommentJson(const Comment &comment)
{
    return Json{{"id", comment.id.value_or(0)},
                {"userId", comment.userId.value_or(QString())},
                {"content", comment.content.value_or(QString())}};
}

// Replies are nested one level under their top-level comment. "count" is the engine's own figure,
// not the length of the array built here, so a test should not take one for the other.
Json pagerCommentsState(const CommentEngine &engine)
{
    Json comments = Json::array();
    for (const CommentVO &entry : engine.comments()) {
        Json row = pagerCommentJson(entry.comment);
        Json replies = Json::array();
        for (const Comment &reply : entry.replies)
            replies.push_back(pagerCommentJson(reply));
        row["replies"] = std::move(replies);
        comments.push_back(std::move(row));
    }
    return Json{{"count", engine.count()}, {"comments", std::move(comments)}};
}

DRIVER_COMMAND("pagerComments", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    const PagerCommentsOf of = pagerCommentsOf(command, c);
    const QPointer<CommentEngine> engine(of.engine);
    of.refresh();
    // The wait also ends when the engine is destroyed, so that a closed pager does not hold the
    // command until the timeout. The second test of the pointer then turns that case into an error
    // before the engine is dereferenced.
    if (!co_await pollUntil([engine] { return !engine || !engine->isLoading(); }) || !engine)
        throw std::runtime_error("the comments did not load");
    co_return pagerCommentsState(*engine);
});

DRIVER_COMMAND("pagerCommentSend", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    const PagerCommentsOf of = pagerCommentsOf(command, c);
    const QPointer<CommentEngine> engine(of.engine);
    const std::int64_t parent = integer(command, "parent");
    // The target travels as JSON text. With parent 42 and target {"id":"7","name":"A"}, judge gets
    // {"id":"7","name":"A"} and "42"; a missing target is sent as {}. judge runs before the
    // composer opens in both cases, with empty strings when the parent is 0.
    if (parent != 0)
        of.judge(QString::fromStdString(command.value("target", Json::object()).dump()),
                 QString::number(parent));
    else
        of.judge(QString(), QString());
    of.compose();
    // Looked up by engine right after compose(), with no wait between, so the composer has to
    // exist by the time that call returns.
    CommentComposer *composer = CommentComposerSheet::current(engine);
    if (!composer)
        throw std::runtime_error("the composer did not open");
    composer->field()->insertText(text(command, "text"));
    // Taken just before the click, as the base for judging the send. From 12, only 13 counts as
    // sent: an unchanged 12 is a failed send, and 14 would not pass either.
    const std::int64_t before = engine->count();
    composer->sendButton()->click();
    if (!co_await pollUntil([engine] { return !engine || !engine->isSending(); }) || !engine)
        throw std::runtime_error("the send did not end");
    const bool sent = engine->count() == before + 1;
    // A composer that outlived the send is taken off its navigator, so the next command does not
    // start with it still open. The answer is built from the engine and the toast, not from the
    // composer.
    if (CommentComposer *open = CommentComposerSheet::current(engine))
        if (Navigator *nav = Navigator::maybeOf(open))
            nav->removeRoute(open);
    co_return Json{{"sent", sent}, {"count", engine->count()}, {"toast", IMToast::currentText()}};
});

DRIVER_COMMAND("pagerCommentDelete", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    const PagerCommentsOf of = pagerCommentsOf(command, c);
    const QPointer<CommentEngine> engine(of.engine);
    const std::int64_t id = integer(command, "comment");
    // Searches top-level entries only, so a reply's id yields -1. An entry whose id is unset
    // matches nothing, not even 0, although the JSON above shows such an id as 0. It runs twice:
    // first to find the index the deletion needs, then to see whether the entry is gone.
    const auto indexOf = [engine, id] {
        const std::vector<CommentVO> &entries = engine->comments();
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].comment.id == id)
                return int(i);
        return -1;
    };
    const int index = indexOf();
    if (index < 0)
        throw std::runtime_error("no such comment on the list");
    co_await of.remove(index, id);
    // The pager may close during the deletion. This test must come before the second indexOf(),
    // which dereferences the engine without checking it.
    if (!engine)
        throw std::runtime_error("the pager closed");
    co_return Json{{"gone", indexOf() < 0}, {"count", engine->count()}};
});

} // namespace driver_pager_comment_commands
