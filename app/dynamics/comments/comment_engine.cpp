/*
 * Turns the answers of the Policy's requests into changes of one comment list and one draft, and
 * signals each change row by row. The operations are coroutines: after a co_await they first check
 * that the engine still exists, then that the page is open and the request succeeded, before they
 * merge anything. m_page and each entry's page hold the next page to ask for and move on only when
 * a merge succeeds, so a failed page is asked again. Entries are found by comment id after a wait,
 * since positions may have shifted.
 */
#include "app/dynamics/comments/comment_engine.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>

#include <utility>

#include "app/dynamics/api_dynamics.h"
#include "app/dynamics/utils/comment_util.h"
#include "app/http/http_api_request.h"
#include "app/provider/user_info_vm.h"
#include "app/router/login_router.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/json_util.h"
#include "app/utils/utils.h"
#include "l10n/s.h"

namespace comment_engine_detail {

bool commentFieldHasText(const std::optional<QString> &value)
{
    return value && !value->isEmpty();
}

// The marker of a loaded reply that names its target (a nickname absent, "" or "null" names none).
void markLoadedReply(Comment &reply)
{
    if (Utils::isEmpty(reply.targetReplyNickname))
        return;
    // The marker becomes part of the content itself, so a reply may pass here only once; a second
    // pass would put a second marker in front.
    reply.content = CommentEngine::withReplyMarker(
        S::current()->long_click_msg_replay(), reply.targetReplyUid.value_or(QStringLiteral("null")),
        *reply.targetReplyNickname, reply.content.value_or(QString()));
}

// Every element of data's "lists" as a comment; none when one does not read. An absent or empty list reads
// as no comments.
std::optional<std::vector<Comment>> readCommentList(const Json &data)
{
    std::vector<Comment> read;
    // The merges take the empty result as a short page, which ends the paging.
    if (!data.is_object())
        return read;
    const auto lists = data.find("lists");
    if (lists == data.end() || !lists->is_array())
        return read;
    read.reserve(lists->size());
    for (const Json &element : *lists) {
        std::optional<Comment> comment = Comment::fromJson(element);
        // One unreadable element rejects the whole page. The merges then return before they touch
        // the list or the page number.
        if (!comment)
            return std::nullopt;
        read.push_back(std::move(*comment));
    }
    return read;
}

QString targetField(const QString &target, const char *key)
{
    // Text that does not parse gives an empty string, so the hint lacks a name or the request a
    // target user, and nothing fails.
    const std::optional<Json> parsed = json_util::parse(target);
    return parsed ? json_util::idText(*parsed, key) : QString();
}

} // namespace comment_engine_detail

using namespace comment_engine_detail;

// deleteRequest, sendRequest and likeRequest are called without a check, so the owner must set
// them. The other Policy functions are tested before use and may stay empty.
CommentEngine::CommentEngine(Policy policy, QObject *parent) : QObject(parent), m_policy(std::move(policy)) {}

// Emits nothing and does not call m_policy.counted, so a caller that displays the count has to
// update its view itself.
void CommentEngine::setCount(std::int64_t count)
{
    m_count = count;
}

void CommentEngine::setShowEmoji(bool show)
{
    if (m_showEmoji == show)
        return;
    m_showEmoji = show;
    emit changed();
}

void CommentEngine::setPictureUrl(const QString &pathOrUrl)
{
    if (m_pictureUrl == pathOrUrl)
        return;
    m_pictureUrl = pathOrUrl;
    emit changed();
}

// Emits no changed(), unlike the two setters above, so a composer that stores each edit here is
// not notified of its own typing.
void CommentEngine::setInputText(const QString &text)
{
    m_inputText = text;
}

QString CommentEngine::withReplyMarker(const QString &word, const QString &targetUid,
                                       const QString &targetName, const QString &content)
{
    // The object {"userId", "name"} as dump() writes it, without building it: every loaded reply gets one.
    QString marked = word;
    // The fixed pieces take 24 characters and the quotes around the two strings 4 more, so 32
    // leaves a little room. Escapes in a name may need more, and the string then grows by itself.
    marked.reserve(word.size() + targetUid.size() + targetName.size() + content.size() + 32);
    marked += QStringLiteral(u" \u27EC{\"userId\":");
    json_util::appendString(marked, targetUid);
    marked += QStringLiteral(",\"name\":");
    json_util::appendString(marked, targetName);
    marked += QStringLiteral(u"}\u27ED: ");
    marked += content;
    return marked;
}

// ---- Pages ----------------------------------------------------------------------------------------------

int CommentEngine::entryOf(std::int64_t commentId) const
{
    // A comment read without an id equals no number and is never found here.
    for (std::size_t i = 0; i < m_comments.size(); ++i) {
        if (m_comments[i].comment.id == commentId)
            return int(i);
    }
    return -1;
}

bool CommentEngine::mergeCommentPage(const Json &data)
{
    std::optional<std::vector<Comment>> read = readCommentList(data);
    if (!read)
        return false;
    if (m_page == 1) {
        const json_util::Strict<std::int64_t> total = json_util::strictInteger(data, "total");
        // A missing or negative total leaves the count as it is, and an equal one does not bother
        // the owner.
        if (total.present() && *total.value >= 0 && *total.value != m_count) {
            m_count = *total.value;
            if (m_policy.counted)
                m_policy.counted();
        }
    }
    // Taken before the append, because the signal names the new rows: with 10 entries shown and 4
    // read, it is commentsInserted(10, 4).
    const int first = int(m_comments.size());
    for (Comment &comment : *read) {
        // The replies move into the entry's own list, which is the one that grows and is
        // displayed; the copy inside the comment is dropped so that there is a single source.
        std::vector<Comment> replies = comment.replies ? std::move(*comment.replies) : std::vector<Comment>();
        comment.replies.reset();
        for (Comment &reply : replies)
            markLoadedReply(reply);
        m_comments.emplace_back(std::move(replies), std::move(comment));
    }
    ++m_page;
    // The elements were moved from, but the size still counts them. A page of 7 ends the paging; a
    // full page of 10 does not, so a list of exactly 10 comments costs one more request, which
    // comes back empty.
    if (read->size() < std::size_t(kPageSize))
        m_hasMore = false;
    if (!read->empty())
        emit commentsInserted(first, int(read->size()));
    emit changed();
    return true;
}

bool CommentEngine::mergeReplyPage(int entry, const Json &data)
{
    std::optional<std::vector<Comment>> read = readCommentList(data);
    // Nothing was changed or signalled at this point; loadReplyPage relies on the false to redraw
    // the entry itself.
    if (!read || entry < 0 || entry >= int(m_comments.size()))
        return false;
    CommentVO &vo = m_comments[std::size_t(entry)];
    const int first = int(vo.replies.size());
    for (Comment &reply : *read) {
        markLoadedReply(reply);
        vo.replies.push_back(std::move(reply));
    }
    ++vo.page;
    if (read->size() < std::size_t(vo.pageSize)) {
        vo.hasMore = false;
        emit commentChanged(entry);
    }
    if (!read->empty())
        emit repliesInserted(entry, first, int(read->size()));
    emit changed();
    return true;
}

QCoro::Task<void> CommentEngine::loadNextPage(PageRequest request)
{
    if (m_loading || !m_hasMore)
        co_return;
    m_loading = true;
    const quint64 generation = m_generation;
    // The engine may be deleted while the request runs. This pointer lives in the coroutine's
    // frame, so it can still be asked when the engine is gone.
    QPointer<CommentEngine> self(this);
    const BaseResponse response = co_await request(m_page, QString());
    // A refresh meanwhile asked page 1 anew and owns the busy flag now.
    if (!self || generation != m_generation)
        co_return;
    // Cleared whatever came, so the next scroll to the end asks again after a failure.
    m_loading = false;
    if (!alive() || !response.isSuccess())
        co_return;
    // The result can be ignored: an unreadable page leaves m_page alone, and the next call asks
    // for the same page.
    mergeCommentPage(response.data);
}

QCoro::Task<void> CommentEngine::refresh(PageRequest request)
{
    // Raised first to cut off a page still on its way. If page 3 was asked at generation 0, its
    // answer finds 1 and leaves without touching the list or the busy flag.
    ++m_generation;
    m_page = 1;
    m_hasMore = true;
    // Without this, loadNextPage would return at its guard while the older request is still
    // running, and the emptied list would stay empty.
    m_loading = false;
    if (!m_comments.empty()) {
        const int removed = int(m_comments.size());
        m_comments.clear();
        emit commentsRemoved(0, removed);
    }
    emit changed();
    // Awaited, so the refresh task finishes only when page 1 has landed or failed.
    co_await loadNextPage(std::move(request));
}

QCoro::Task<void> CommentEngine::loadReplyPage(QString parentId, PageRequest request)
{
    bool ok = false;
    const std::int64_t parent = parentId.toLongLong(&ok);
    const int entry = ok ? entryOf(parent) : -1;
    if (entry < 0)
        co_return;
    // Valid only up to the co_await below: an insertion or removal during the wait can move the
    // entries in memory, which is why the code after it goes through the index again.
    CommentVO &vo = m_comments[std::size_t(entry)];
    if (vo.loading || !vo.hasMore)
        co_return;
    vo.loading = true;
    // The thread shows the entry loading.
    emit commentChanged(entry);
    QPointer<CommentEngine> self(this);
    const BaseResponse response = co_await request(vo.page, parentId);
    if (!self)
        co_return;
    // Entries above may have come or gone meanwhile: the entry is looked up again.
    const int now = entryOf(parent);
    if (now < 0)
        co_return;
    // Cleared before the merge, so whatever the merge signals already shows the entry at rest.
    m_comments[std::size_t(now)].loading = false;
    // The merge runs only for a successful answer on an open page and then signals its own
    // changes. In the other cases this signal ends the entry's loading display.
    if (!alive() || !response.isSuccess() || !mergeReplyPage(now, response.data))
        emit commentChanged(now);
}

// ---- The composer ---------------------------------------------------------------------------------------

void CommentEngine::judgeSameReply(const QString &target, const QString &parentId, const QString &repliedId)
{
    // An empty repliedId means a top-level comment, and both reply fields must go, or the next
    // send would still land under the earlier parent.
    if (repliedId.isEmpty()) {
        m_replyTarget.clear();
        m_parentId.clear();
    } else {
        m_replyTarget = target;
        m_parentId = parentId;
        m_inputText.clear();
    }
    m_pictureUrl.clear();
    // For a target {"id":"7","name":"Ann"} the hint is the reply word, a space, then "Ann:".
    // Without a target there is no hint.
    m_inputHint = m_replyTarget.isEmpty() ? QString()
                                          : S::current()->long_click_msg_replay() + QLatin1Char(' ') +
                                                targetField(m_replyTarget, "name") + QLatin1Char(':');
    emit changed();
}

void CommentEngine::forgetReplyTarget()
{
    m_replyTarget.clear();
    emit changed();
}

void CommentEngine::showBottomInput()
{
    // Set directly, without changed(); a listener of composerRequested already reads the new
    // value.
    m_showEmoji = false;
    emit composerRequested();
}

void CommentEngine::placeSentComment(Comment comment)
{
    // Parent 0 marks a top-level comment. It goes to the front, and neither m_page nor m_count
    // moves here: sendComment has raised the count before.
    if (comment.parentId == 0) {
        m_comments.emplace(m_comments.begin(), std::vector<Comment>(), std::move(comment));
        emit commentsInserted(0, 1);
        emit changed();
        return;
    }
    const int entry = entryOf(comment.parentId);
    if (entry < 0) {
        // Its top-level comment is not on the page (deleted meanwhile): nothing to show it under.
        emit changed();
        return;
    }
    const QString targetUid = commentFieldHasText(comment.targetReplyUid)
                                  ? *comment.targetReplyUid
                                  : comment.userId.value_or(QString());
    const QString targetName = commentFieldHasText(comment.targetReplyNickname)
                                   ? *comment.targetReplyNickname
                                   : comment.nickName.value_or(QString());
    comment.content = withReplyMarker(S::current()->long_click_msg_replay(), targetUid, targetName,
                                      comment.content.value_or(QString()));
    CommentVO &vo = m_comments[std::size_t(entry)];
    const int shown = int(vo.replies.size());
    bool insert = true;
    // Three cases. With no replies so far, the new one is shown and hasMore goes off, as there is
    // nothing to load. With 5 announced, page 1 and none shown, the number becomes 6 and nothing
    // is inserted. With 1 to 9 shown, or once a reply page has been loaded, the reply goes to the
    // front and the number stays.
    if (vo.comment.hasMoreReplies == 0) {
        vo.comment.hasMoreReplies = 1;
        vo.hasMore = false;
        emit commentChanged(entry);
    } else if (vo.page == 1 && !(shown >= 1 && shown <= 9)) {
        // Only the first replies are shown and the others wait behind the expand row: the new one joins
        // them there.
        insert = false;
        ++vo.comment.hasMoreReplies;
        emit commentChanged(entry);
    }
    if (insert) {
        vo.replies.insert(vo.replies.begin(), std::move(comment));
        emit repliesInserted(entry, 0, 1);
    }
    emit changed();
}

QCoro::Task<void> CommentEngine::sendComment()
{
    if (m_sending)
        co_return;
    if (m_policy.isBlank ? m_policy.isBlank(m_inputText) : Utils::isEmpty(m_inputText)) {
        IMToast::showDetached(S::current()->dynamics_fill_comment_tip());
        co_return;
    }
    QPointer<CommentEngine> self(this);
    m_sending = true;
    // Run after each answer, before the checks that may leave, so that a failure does not block
    // the next send.
    const auto done = [&self] {
        if (self)
            self->m_sending = false;
    };
    // A picture is sent as the URL the upload gives it; a local path never reaches the comment. After a
    // comment request that failed, the URL of the earlier upload is sent again as it is.
    if (!m_pictureUrl.isEmpty() && !comment_util::isUrl(m_pictureUrl)) {
        const QFileInfo file(m_pictureUrl);
        HttpFormFile part{
            m_pictureUrl, file.fileName(), {}, QMimeDatabase().mimeTypeForFile(file).name().toUtf8()};
        const BaseResponse upload = co_await ApiDynamics::instance().uploadChatFile({std::move(part)});
        done();
        if (!self || !alive())
            co_return;
        const Json &urls = upload.data;
        // One file went up, so the first element is its URL. A refusal, an empty list or an
        // element that is not text gives an empty string and stops the send below.
        const QString url = upload.isSuccess() && urls.is_array() && !urls.empty() && urls[0].is_string()
                                ? BaseResponse::textOf(urls[0])
                                : QString();
        if (url.isEmpty()) {
            // A refusal has its message shown by the request; a success without a URL has none.
            if (upload.isSuccess())
                IMToast::showDetached(S::current()->dynamics_upload_failed());
            co_return;
        }
        m_pictureUrl = url;
        // Nothing suspends between done() above and this line, so no second send can slip in,
        // while the early exits leave the flag off.
        m_sending = true;
    }

    const QString targetUid = m_replyTarget.isEmpty() ? QString() : targetField(m_replyTarget, "id");
    const BaseResponse sent = co_await m_policy.sendRequest(m_inputText, m_pictureUrl, m_parentId, targetUid);
    done();
    // A failed send leaves text, picture and target in the draft for another try.
    if (!self || !alive() || !sent.isSuccess())
        co_return;

    // Raised before the callback, so that the owner reads the new number when it writes it back.
    ++m_count;
    if (m_policy.counted)
        m_policy.counted();
    // Kept aside because the draft is cleared before the comment is placed.
    const QString parentText = m_parentId;
    m_inputText.clear();
    m_pictureUrl.clear();
    m_parentId.clear();
    m_replyTarget.clear();
    m_inputHint.clear();
    std::optional<Comment> comment =
        m_policy.readSent ? m_policy.readSent(sent) : Comment::fromJson(sent.data);
    if (comment) {
        comment->userId = UserInfoVm::instance().currentUser().uid();
        // Placed under the parent the composer named, whatever the reply says.
        comment->parentId = parentText.isEmpty() ? 0 : parentText.toLongLong();
        placeSentComment(std::move(*comment));
    } else {
        // Stored, but unreadable here: the count moves, the comment shows on the next load.
        emit changed();
    }
    IMToast::showDetached(S::current()->dynamics_comment_success());
    emit composerCloseRequested();
}

QCoro::Task<void> CommentEngine::deleteComment(int index, std::int64_t commentId, int level, int level2Index)
{
    QPointer<CommentEngine> self(this);
    const BaseResponse response = co_await m_policy.deleteRequest(commentId);
    if (!self || !alive() || !response.isSuccess())
        co_return;
    // The positions were taken before the request; entries may have moved since, the ids have not.
    const auto at = [](const auto &list, int i, std::int64_t id, auto idOf) {
        // The old position is tried first and the scan is the fallback: if a new comment was
        // placed on top meanwhile, the one at 3 is now at 4, the id at 3 differs and the scan
        // finds it.
        if (i >= 0 && i < int(list.size()) && idOf(list[std::size_t(i)]) == id)
            return i;
        for (std::size_t k = 0; k < list.size(); ++k) {
            if (idOf(list[k]) == id)
                return int(k);
        }
        return -1;
    };
    if (level == 1) {
        const int entry = at(m_comments, index, commentId, [](const CommentVO &vo) { return vo.comment.id; });
        // Already gone from the list, for instance through a refresh: the count is not lowered
        // either.
        if (entry < 0)
            co_return;
        m_comments.erase(m_comments.begin() + entry);
        emit commentsRemoved(entry, 1);
    } else {
        const auto replyIn = [&](int entry) {
            // level2Index belongs to the entry at `index` alone; for another entry, -1 skips the
            // position and goes straight to the scan.
            return entry >= 0 && entry < int(m_comments.size())
                       ? at(m_comments[std::size_t(entry)].replies, entry == index ? level2Index : -1,
                            commentId, [](const Comment &c) { return c.id; })
                       : -1;
        };
        int entry = index;
        int reply = replyIn(entry);
        // Runs only if the entry at `index` did not hold the reply, and stops at the first entry
        // that does.
        for (int e = 0; reply < 0 && e < int(m_comments.size()); ++e) {
            entry = e;
            reply = replyIn(e);
        }
        if (reply < 0)
            co_return;
        std::vector<Comment> &replies = m_comments[std::size_t(entry)].replies;
        replies.erase(replies.begin() + reply);
        emit repliesRemoved(entry, reply, 1);
    }
    // Without this callback the engine leaves its count unchanged after a deletion.
    if (m_policy.deleted) {
        --m_count;
        m_policy.deleted();
    }
    emit changed();
}

// ---- Likes ----------------------------------------------------------------------------------------------

void CommentEngine::setCommentLike(std::int64_t commentId, bool liked)
{
    for (std::size_t e = 0; e < m_comments.size(); ++e) {
        const auto apply = [liked](Comment &comment) {
            comment.isLike = liked ? 1 : 0;
            // Moves by one on each call, whatever isLike was before, so callers must pass a real
            // change: 4 likes become 5, and a refused request brings them back to 4.
            comment.likes += liked ? 1 : -1;
        };
        CommentVO &vo = m_comments[e];
        if (vo.comment.id == commentId) {
            apply(vo.comment);
            emit commentChanged(int(e));
            return;
        }
        for (std::size_t r = 0; r < vo.replies.size(); ++r) {
            if (vo.replies[r].id == commentId) {
                apply(vo.replies[r]);
                emit replyChanged(int(e), int(r));
                return;
            }
        }
    }
}

bool CommentEngine::likeComment(std::int64_t commentId, bool liked)
{
    if (!UserInfoVm::instance().isSignedIn()) {
        startDetached(LoginRouter::goToLogin(m_policy.context ? m_policy.context() : nullptr),
                      "login dialog");
        return false;
    }
    // `liked` is the state before the tap. The flip comes ahead of the request, and the old state
    // travels along so that a refusal can restore it.
    setCommentLike(commentId, !liked);
    startDetached(sendCommentLike(commentId, liked), "comment like");
    return !liked;
}

QCoro::Task<void> CommentEngine::sendCommentLike(std::int64_t commentId, bool likedBefore)
{
    QPointer<CommentEngine> self(this);
    const BaseResponse response = co_await m_policy.likeRequest(commentId);
    if (!self || !alive() || response.isSuccess())
        co_return;
    // Looks the comment up by id again, so it is found after the list has shifted, and nothing
    // happens if it has gone.
    setCommentLike(commentId, likedBefore);
}
