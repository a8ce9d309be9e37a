// The comment side of the notes service: comment pages with their embedded replies, new comments and
// replies, their deletion, and following a post's author.
#include <QDateTime>

#include <algorithm>

#include "devservice/account_endpoints.h"
#include "devservice/notes_endpoints.h"
#include "devservice/notes_params.h"
#include "devservice/page_window.h"

namespace {

const QLatin1String kNotesCommentPath("io-note/api/post/comment");
const QLatin1String kNotesDeleteCommentPath("io-note/api/post/delComment");

using notes_params::notesInteger;
using notes_params::notesOk;
using notes_params::notesParam;
using notes_params::notesRefused;

// The top-level comment a stored comment answers; 0 for a top-level one (seeds may give the id as a text).
std::int64_t notesParentOf(const Json &comment)
{
    // A comment without a readable parentId falls back to 0 and so counts as top-level, which is
    // the value newestFirst and addComment compare against.
    return notesInteger(comment, "parentId").value_or(0);
}

std::int64_t notesIdOf(const Json &comment)
{
    return notesInteger(comment, "id").value_or(0);
}

} // namespace

// Picks one level of a post's comments: parentId 0 gives the top-level ones, another id gives the
// replies to that comment. A post without stored comments gives an empty list.
QList<Json> NotesEndpoints::newestFirst(std::int64_t postId, std::int64_t parentId) const
{
    QList<Json> matching;
    for (const Json &c : m_comments.value(postId)) {
        if (notesParentOf(c) == parentId)
            matching << c;
    }
    // The date-time texts sort as their moments; comments of one second by their ids.
    std::stable_sort(matching.begin(), matching.end(), [](const Json &a, const Json &b) {
        // With ids 7 and 8 stored in the same second, 8 comes first. The tie-break keeps the order
        // fixed between requests, so pages cut from it neither repeat nor lose a comment.
        const QString ta = json_util::text(a, "createTime");
        const QString tb = json_util::text(b, "createTime");
        return ta != tb ? ta > tb : notesIdOf(a) > notesIdOf(b);
    });
    return matching;
}

// Dresses a stored comment for one viewer. It changes a copy, so the likes value held in
// m_comments stays as stored and the total is worked out afresh from it and the current likers on
// each call. An empty viewer gets isLike 0.
Json NotesEndpoints::commentView(const Json &stored, const QString &viewer) const
{
    Json c = stored;
    const QSet<QString> likers = m_commentLikes.value(notesIdOf(stored));
    c["likes"] = notes_params::notesTotal(stored, "likes", likers.size());
    c["isLike"] = !viewer.isEmpty() && likers.contains(viewer) ? 1 : 0;
    return c;
}

// Serves two kinds of page from one route: with parentId 0 the top-level comments, each carrying
// its first replies, otherwise the further replies of one comment.
DevService::Reply NotesEndpoints::comments(const Json &params, const QString &viewer) const
{
    const auto window = devservice_page::pageOf(params);
    if (!window)
        return notes_params::notesBadPage();
    const std::int64_t postId = notesInteger(params, "postId").value_or(0);
    const std::int64_t parentId = notesInteger(params, "parentId").value_or(0);
    const QList<Json> matching = newestFirst(postId, parentId);
    // Reply pages go on after the replies the top-level page carried.
    const std::int64_t skipped = parentId != 0 ? m_embeddedReplies : 0;
    Json lists = Json::array();
    // Both bounds get the same skip, so the window moves as a whole. With m_embeddedReplies at 2
    // and five replies, the first reply page starts at the third.
    for (std::int64_t i = window->first(skipped); i < window->end(matching.size(), skipped); ++i) {
        Json c = commentView(matching[qsizetype(i)], viewer);
        if (parentId == 0) {
            const QList<Json> replies = newestFirst(postId, notesIdOf(c));
            // The smaller number wins, so a comment with fewer replies than m_embeddedReplies
            // shows them all and the loop below stays inside the list.
            const qsizetype embedded = std::min<qsizetype>(replies.size(), m_embeddedReplies);
            Json shown = Json::array();
            for (qsizetype r = 0; r < embedded; ++r)
                shown.push_back(commentView(replies[r], viewer));
            c["replies"] = std::move(shown);
            // A count, not a flag: five replies with two embedded give 3, and 0 means that nothing
            // is left to fetch.
            c["hasMoreReplies"] = replies.size() - embedded;
        }
        lists.push_back(std::move(c));
    }
    Json page = Json{{"lists", std::move(lists)}};
    // The total covers replies as well as top-level comments, so it can be larger than the number
    // of entries the pages list.
    if (parentId == 0)
        page["total"] = m_comments.value(postId).size();
    return notesOk(page);
}

// Extends view() with what a single post page needs. commentTotal is counted from the stored
// comments and replaces a value the post itself carries.
Json NotesEndpoints::detailView(const StoredPost &stored, const QString &viewer) const
{
    Json post = view(stored, viewer);
    post["isFollowerAuthor"] = !viewer.isEmpty() && follows(viewer, stored.author) ? 1 : 0;
    post["commentTotal"] = m_comments.value(stored.id).size();
    return post;
}

// Returns nullopt for paths it does not know, so handle() can go on to its next candidate. The
// path test comes before the sign-in test; the other way round, a signed-out caller would be
// refused on unrelated routes.
std::optional<DevService::Reply> NotesEndpoints::commentRoute(const QString &path, const Json &params,
                                                              const QString &uid)
{
    if (path != kNotesCommentPath && path != kNotesDeleteCommentPath)
        return std::nullopt;
    if (uid.isEmpty())
        return notesRefused(kRefusedStatus, QStringLiteral("请先登录"));
    DevService::Reply reply =
        path == kNotesCommentPath ? addComment(params, uid) : removeComment(params, uid);
    // One save serves both branches, since neither addComment nor removeComment calls flush()
    // itself.
    flush();
    return reply;
}

// Runs its checks on the post, the text and the parent before it takes an id, so a refused comment
// uses up no number and stores nothing.
DevService::Reply NotesEndpoints::addComment(const Json &params, const QString &uid)
{
    const std::int64_t postId = notesInteger(params, "postId").value_or(0);
    if (!find(postId))
        return m_removed.contains(postId) ? notesRefused(kRemovedStatus, QStringLiteral("该动态已被删除"))
                                          : notesRefused(kUnknownStatus, QStringLiteral("该动态不存在"));
    const QString content = notesParam(params, "content");
    // Trimming serves the test only: a text of blanks is refused, but an accepted one is stored
    // with its spaces as sent.
    if (content.trimmed().isEmpty())
        return notesRefused(kRefusedStatus, QStringLiteral("请填写评论"));
    const std::int64_t parentId = notesInteger(params, "parentId").value_or(0);
    if (parentId != 0) {
        const QList<Json> &all = m_comments[postId];
        // The parent must be a top-level comment of the same post, which keeps threads one level
        // deep. An answer to a reply names the top-level comment in parentId and the person in
        // targetReplyUid.
        const bool known = std::any_of(all.begin(), all.end(), [parentId](const Json &c) {
            return notesIdOf(c) == parentId && notesParentOf(c) == 0;
        });
        if (!known)
            return notesRefused(kRefusedStatus, QStringLiteral("评论不存在"));
    }
    // Nickname and avatar as the profile has them now.
    const auto profile = [this](const QString &who) {
        Json record = m_dev.userRecord(who).value_or(Json::object());
        QString nickname = json_util::text(record, "nickname");
        if (nickname.isEmpty()) {
            if (const auto account = AccountEndpoints::of(m_dev).account(who))
                nickname = account->nickname;
        }
        return std::make_pair(nickname, json_util::text(record, "userAvatarFileName"));
    };
    const auto [nickName, avatar] = profile(uid);
    const QString target = notesParam(params, "targetReplyUid");

    Json c = Json::object();
    // Posts draw from this counter too, so a number handed out here is not given to a post later.
    c["id"] = m_nextId++;
    c["content"] = content;
    c["userId"] = uid;
    c["nickName"] = nickName;
    c["userAvatarFileName"] = avatar;
    c["parentId"] = parentId;
    c["targetReplyUid"] = target.isEmpty() ? Json(nullptr) : Json(target);
    c["targetReplyNickname"] = target.isEmpty() ? Json(nullptr) : Json(profile(target).first);
    c["images"] = notesParam(params, "images");
    c["likes"] = 0;
    c["hasMoreReplies"] = 0;
    c["createTime"] = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Stored first, so commented() runs when the new comment is already in the list.
    m_comments[postId] << c;
    commented(postId, c, uid);
    return notesOk(commentView(c, uid));
}

// The callback answers whether the caller wrote the post a comment sits under; a post that find()
// no longer knows gives false. A missing id is passed on as 0.
DevService::Reply NotesEndpoints::removeComment(const Json &params, const QString &uid)
{
    return notes_params::notesRemoveComment<std::int64_t>(m_comments, notesInteger(params, "id").value_or(0),
                                                          uid, [this, &uid](const std::int64_t &postId) {
                                                              const StoredPost *post = find(postId);
                                                              return post && post->author == uid;
                                                          });
}
