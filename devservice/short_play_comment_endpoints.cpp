// The comment routes of the short-drama service (short_play_endpoints.h lists them).
#include <QDateTime>

#include <algorithm>

#include "devservice/account_endpoints.h"
#include "devservice/notes_params.h"
#include "devservice/page_window.h"
#include "devservice/short_play_endpoints.h"

namespace {

using notes_params::notesInteger;
using notes_params::notesOk;
using notes_params::notesParam;
using notes_params::notesRefused;

// Joins the two ids into the m_comments key, so shortId 7 and episodesId 12 give "7/12".
// comments() builds the same text and removeComment splits it again, so the three must change
// together.
QString shortCommentKey(const Json &params)
{
    return notesParam(params, "shortId") + QLatin1Char('/') + notesParam(params, "episodesId");
}

// A comment without a readable id counts as 0, which the counter never gives out because it starts
// at 1.
std::int64_t shortCommentId(const Json &c)
{
    return notesInteger(c, "id").value_or(0);
}

// 0 stands for a top-level comment; a reply holds the id of its parent.
std::int64_t shortCommentParent(const Json &c)
{
    return notesInteger(c, "parentId").value_or(0);
}

} // namespace

QList<Json> ShortPlayEndpoints::comments(const QString &shortId, const QString &episodesId) const
{
    return m_comments.value(shortId + QLatin1Char('/') + episodesId);
}

std::optional<DevService::Reply> ShortPlayEndpoints::commentRoute(const QString &route, const Json &params,
                                                                  const QString &uid)
{
    // Answered before the sign-in check, so comments can be read with an empty uid.
    if (route == QLatin1String("comment/page"))
        return commentPage(params);
    // None lets handle() go on to its own routes instead of ending in a refusal.
    if (route != QLatin1String("comment") && route != QLatin1String("delComment"))
        return std::nullopt;
    if (uid.isEmpty())
        return notesRefused(kRefusedStatus, QStringLiteral("请先登录"));
    return route == QLatin1String("comment") ? addComment(params, uid) : removeComment(params, uid);
}

DevService::Reply ShortPlayEndpoints::seedComments(const Json &params)
{
    const auto list = params.find("comments");
    if (list == params.end() || !list->is_array() || notesParam(params, "shortId").isEmpty())
        return notesRefused(kRefusedStatus,
                            QStringLiteral("shortId, episodesId and a list of comments are needed"));
    QList<Json> seeded;
    // Works on copies and collects them apart, so a refusal midway leaves the episode's stored
    // list as it was.
    for (Json c : *list) {
        if (!c.is_object())
            return notesRefused(kRefusedStatus, QStringLiteral("every comment is a JSON object"));
        // Keeps the counter above the ids seen so far: with the counter at 1, comments with no id,
        // id 5 and no id end up as 1, 5 and 6.
        if (!notesInteger(c, "id"))
            c["id"] = m_nextCommentId++;
        else
            m_nextCommentId = std::max(m_nextCommentId, shortCommentId(c) + 1);
        if (!c.contains("parentId"))
            c["parentId"] = 0;
        seeded << c;
    }
    m_comments.insert(shortCommentKey(params), seeded);
    return notesOk(Json{{"seeded", seeded.size()}});
}

DevService::Reply ShortPlayEndpoints::commentPage(const Json &params) const
{
    const auto window = devservice_page::pageOf(params);
    if (!window)
        return notes_params::notesBadPage();
    const std::int64_t parentId = notesInteger(params, "parentId").value_or(0);
    const QList<Json> all = m_comments.value(shortCommentKey(params));
    // New comments are appended, so walking the list backwards gives newest first without
    // comparing times.
    const auto newestFirst = [&all](std::int64_t parent) {
        QList<Json> out;
        for (auto it = all.crbegin(); it != all.crend(); ++it) {
            if (shortCommentParent(*it) == parent)
                out << *it;
        }
        return out;
    };
    const QList<Json> matching = newestFirst(parentId);
    // Reply pages go on after the replies the top-level page carried.
    const std::int64_t skipped = parentId != 0 ? kEmbeddedReplies : 0;
    Json lists = Json::array();
    // With five replies the top-level page embeds the newest three, indexes 0 to 2, and the reply
    // pages start at index 3.
    for (std::int64_t i = window->first(skipped); i < window->end(matching.size(), skipped); ++i) {
        Json c = matching[qsizetype(i)];
        if (parentId == 0) {
            const QList<Json> replies = newestFirst(shortCommentId(c));
            Json shown = Json::array();
            for (qsizetype r = 0; r < std::min<qsizetype>(replies.size(), kEmbeddedReplies); ++r)
                shown.push_back(replies[r]);
            // A number, not a flag: five replies give 2, while a single reply gives -2, which is
            // raised to 0.
            c["hasMoreReplies"] = std::max<qsizetype>(0, replies.size() - kEmbeddedReplies);
            c["replies"] = std::move(shown);
        }
        lists.push_back(std::move(c));
    }
    Json page = Json{{"lists", std::move(lists)}};
    if (parentId == 0)
        page["total"] = all.size();
    return notesOk(page);
}

DevService::Reply ShortPlayEndpoints::addComment(const Json &params, const QString &uid)
{
    if (!findEpisode(notesParam(params, "shortId"), notesParam(params, "episodesId")))
        return notesRefused(kUnknownStatus, QStringLiteral("该剧集不存在"));
    const QString content = notesParam(params, "content");
    if (content.trimmed().isEmpty())
        return notesRefused(kRefusedStatus, QStringLiteral("请填写评论"));
    // operator[] makes an empty list for an episode without comments. The reference holds only
    // while nothing else is inserted into m_comments, so keep such calls out until the append
    // below.
    QList<Json> &all = m_comments[shortCommentKey(params)];
    const std::int64_t parentId = notesInteger(params, "parentId").value_or(0);
    // The parent must be a top-level comment of the same episode, so replies stay one level deep,
    // the depth commentPage embeds.
    if (parentId != 0 && std::none_of(all.begin(), all.end(), [parentId](const Json &c) {
            return shortCommentId(c) == parentId && shortCommentParent(c) == 0;
        }))
        return notesRefused(kRefusedStatus, QStringLiteral("评论不存在"));
    const auto nicknameOf = [this](const QString &who) {
        const auto account = AccountEndpoints::of(m_dev).account(who);
        return account ? account->nickname : QString();
    };
    const QString target = notesParam(params, "targetReplyUid");
    Json c = Json::object();
    c["id"] = m_nextCommentId++;
    c["parentId"] = parentId;
    c["userId"] = uid;
    c["nickName"] = nicknameOf(uid);
    c["content"] = content;
    c["images"] = notesParam(params, "images");
    // Without a target both fields are sent as null; a target with no account gets an empty
    // nickname.
    c["targetReplyUid"] = target.isEmpty() ? Json(nullptr) : Json(target);
    c["targetReplyNickname"] = target.isEmpty() ? Json(nullptr) : Json(nicknameOf(target));
    c["createTime"] = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    all << c;
    // The new comment goes back enciphered, as the service sends it.
    return notesOk(m_dev.encrypt(QString::fromStdString(c.dump())));
}

DevService::Reply ShortPlayEndpoints::removeComment(const Json &params, const QString &uid)
{
    return notes_params::notesRemoveComment<QString>(
        m_comments, notesInteger(params, "id").value_or(0), uid, [this, &uid](const QString &key) {
            // The episode's owner may delete anyone's comment under it.
            const qsizetype slash = key.indexOf(QLatin1Char('/'));
            // The key is split at its first slash: "7/12" gives left(1) = "7" and mid(2) = "12",
            // which needs a shortId without a slash. An episode that is no longer seeded gives
            // false here.
            const Episode *episode = findEpisode(key.left(slash), key.mid(slash + 1));
            return episode && json_util::idText(episode->record, "userId") == uid;
        });
}
