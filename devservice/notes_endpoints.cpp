#include "devservice/notes_endpoints.h"

#include <algorithm>

#include "devservice/account_endpoints.h"
#include "devservice/notes_params.h"

namespace {

const QLatin1String kNotesPrefix("io-note/api/");
const QLatin1String kNotesDetailPath("io-note/api/post/detail");
const QLatin1String kNotesFeedPath("io-note/api/post/getPageList");
const QLatin1String kNotesFeedSignedOutPath("io-note/api/post/noLogin/getPageList");
const QLatin1String kNotesMyListPath("io-note/api/post/getMyList");
const QLatin1String kNotesCommentsPath("io-note/api/post/getCommentPageList");
const QLatin1String kNotesLikePath("io-note/api/post/like");
const QLatin1String kNotesCollectPath("io-note/api/post/collcet");
const QLatin1String kNotesCommentLikePath("io-note/api/post/comment/like");
const QLatin1String kNotesRemovePath("io-note/api/post/remove");
const QLatin1String kNotesBrowsePath("io-note/api/post/browse/add");
const QLatin1String kNotesSeedPostsPath("devservice/posts");
const QLatin1String kNotesSeedCommentsPath("devservice/comments");

using notes_params::notesInteger;
using notes_params::notesOk;
using notes_params::notesParam;
using notes_params::notesRefused;
using notes_params::notesTotal;

Json notesEmptyPage()
{
    return Json{{"count", 0}, {"pageNo", 1}, {"pageSize", 10}, {"extend", nullptr}, {"lists", Json::array()}};
}

} // namespace

NotesEndpoints &NotesEndpoints::of(DevService &dev)
{
    auto *existing = dev.findChild<NotesEndpoints *>(QString(), Qt::FindDirectChildrenOnly);
    return existing ? *existing : *new NotesEndpoints(dev);
}

NotesEndpoints::NotesEndpoints(DevService &dev) : QObject(&dev), m_dev(dev) {}

void NotesEndpoints::setPosts(const QString &userId, const QList<Json> &posts)
{
    m_posts.erase(std::remove_if(m_posts.begin(), m_posts.end(),
                                 [&](const StoredPost &p) { return p.author == userId; }),
                  m_posts.end());
    for (const Json &post : posts) {
        StoredPost stored;
        const auto id = post.find("id");
        stored.id = id != post.end() && id->is_number_integer() ? id->get<std::int64_t>() : m_nextId;
        m_nextId = std::max(m_nextId, stored.id + 1);
        stored.author = userId;
        stored.post = post;
        stored.post["id"] = stored.id;
        m_removed.remove(stored.id);
        m_posts << stored;
    }
}

QList<Json> NotesEndpoints::posts(const QString &userId) const
{
    QList<Json> out;
    for (const StoredPost &p : m_posts) {
        if (p.author == userId)
            out << p.post;
    }
    return out;
}

bool NotesEndpoints::hasPost(std::int64_t id) const
{
    return find(id) != nullptr;
}

void NotesEndpoints::setComments(std::int64_t postId, const QList<Json> &comments)
{
    QList<Json> stored;
    for (Json comment : comments) {
        const auto id = comment.find("id");
        if (id == comment.end() || !id->is_number_integer())
            comment["id"] = m_nextId;
        m_nextId = std::max(m_nextId, comment["id"].get<std::int64_t>() + 1);
        stored << comment;
    }
    m_comments[postId] = stored;
}

QString NotesEndpoints::caller(const DevService::Request &request) const
{
    const QString uid = QString::fromUtf8(request.header("uid"));
    const QString token = QString::fromUtf8(request.header("satoken"));
    if (uid.isEmpty() || token.isEmpty() || !AccountEndpoints::of(m_dev).tokenValid(uid, token))
        return QString();
    return uid;
}

const NotesEndpoints::StoredPost *NotesEndpoints::find(std::int64_t id) const
{
    for (const StoredPost &p : m_posts) {
        if (p.id == id)
            return &p;
    }
    return nullptr;
}

Json NotesEndpoints::view(const StoredPost &stored, const QString &viewer) const
{
    Json post = stored.post;
    const QSet<QString> likers = m_likes.value(stored.id);
    const QSet<QString> collectors = m_collects.value(stored.id);
    post["id"] = stored.id;
    post["userId"] = stored.author;
    post["likeTotal"] = notesTotal(stored.post, "likeTotal", likers.size());
    post["isLike"] = !viewer.isEmpty() && likers.contains(viewer) ? 1 : 0;
    // A total seeded as null stands for a record the service failed to fill: it goes out without one.
    if (const auto it = stored.post.find("collectTotal"); it != stored.post.end() && it->is_null())
        post.erase("collectTotal");
    else
        post["collectTotal"] = notesTotal(stored.post, "collectTotal", collectors.size());
    post["isCollect"] = !viewer.isEmpty() && collectors.contains(viewer) ? 1 : 0;
    return post;
}

DevService::Reply NotesEndpoints::page(const Json &params, const QString &viewer) const
{
    const std::int64_t pageNo = std::max<std::int64_t>(1, notesInteger(params, "pageNo").value_or(1));
    const std::int64_t pageSize = std::max<std::int64_t>(1, notesInteger(params, "pageSize").value_or(10));
    const QString userId = notesParam(params, "userId");
    const QString keyword = notesParam(params, "keyword");
    Json all = Json::array();
    for (const StoredPost &p : m_posts) {
        if (!userId.isEmpty() && p.author != userId)
            continue;
        if (!keyword.isEmpty() && !json_util::text(p.post, "content").contains(keyword))
            continue;
        all.push_back(view(p, viewer));
    }
    Json lists = Json::array();
    const std::int64_t first = (pageNo - 1) * pageSize;
    for (std::int64_t i = first; i < std::int64_t(all.size()) && i < first + pageSize; ++i)
        lists.push_back(all[std::size_t(i)]);
    return notesOk(Json{{"count", all.size()},
                        {"pageNo", pageNo},
                        {"pageSize", pageSize},
                        {"extend", nullptr},
                        {"lists", std::move(lists)}});
}

DevService::Reply NotesEndpoints::toggle(QHash<std::int64_t, QSet<QString>> &set, std::int64_t id,
                                         const QString &uid)
{
    QSet<QString> &users = set[id];
    if (users.contains(uid))
        users.remove(uid);
    else
        users.insert(uid);
    return notesOk(nullptr);
}

DevService::Reply NotesEndpoints::remove(std::int64_t id, const QString &uid)
{
    const StoredPost *stored = find(id);
    if (!stored)
        return notesRefused(kRefusedStatus, m_removed.contains(id) ? QStringLiteral("该动态已删除")
                                                                   : QStringLiteral("该动态不存在"));
    if (stored->author != uid)
        return notesRefused(kRefusedStatus, QStringLiteral("只能删除自己的动态"));
    m_posts.erase(
        std::remove_if(m_posts.begin(), m_posts.end(), [id](const StoredPost &p) { return p.id == id; }),
        m_posts.end());
    m_removed.insert(id);
    m_comments.remove(id);
    return notesOk(nullptr);
}

DevService::Reply NotesEndpoints::seed(const DevService::Request &request)
{
    const Json params = request.params();
    const bool posts = request.path == kNotesSeedPostsPath;
    const auto list = params.find(posts ? "posts" : "comments");
    const QString owner = notesParam(params, posts ? "userId" : "postId");
    if (owner.isEmpty() || list == params.end() || !list->is_array())
        return notesRefused(kRefusedStatus, posts
                                                ? QStringLiteral("userId and a list of posts are needed")
                                                : QStringLiteral("postId and a list of comments are needed"));
    QList<Json> seeded;
    for (const Json &item : *list) {
        if (!item.is_object())
            return notesRefused(kRefusedStatus, QStringLiteral("every element is a JSON object"));
        seeded << item;
    }
    if (posts) {
        setPosts(owner, seeded);
    } else {
        bool ok = false;
        const qlonglong postId = owner.toLongLong(&ok);
        if (!ok)
            return notesRefused(kRefusedStatus, QStringLiteral("postId is an integer"));
        setComments(postId, seeded);
    }
    return notesOk(Json{{"seeded", seeded.size()}});
}

std::optional<DevService::Reply> NotesEndpoints::quietRoute(const QString &path) const
{
    // The client's routes outside io-note/api/ that no other part of the devservice answers.
    static const QStringList elsewhereLists = {
        QStringLiteral("io-im/api/zkim/group/category/queryFunsGroupsByUserId"),
    };
    static const QStringList elsewhereObjects = {
        QStringLiteral("io-im/api/zkim/group/category/queryGroupInfo"),
        QStringLiteral("io-user/api/report/addReport"),
    };
    if (elsewhereLists.contains(path))
        return notesOk(Json::array());
    if (elsewhereObjects.contains(path))
        return notesOk(Json::object());
    static const QStringList lists = {
        QStringLiteral("io-note/api/circle/subscribe/list"),
        QStringLiteral("io-note/api/circle/index"),
        QStringLiteral("io-note/api/circle/noLogin/index"),
        QStringLiteral("io-note/api/topic/getTopicList"),
        QStringLiteral("io-note/api/circle/topic/list"),
        QStringLiteral("io-note/api/circle/getCirCleList"),
        QStringLiteral("io-note/api/circle/noLogin/getCirCleList"),
        QStringLiteral("io-note/api/category/getCategoryList"),
    };
    static const QStringList pages = {
        QStringLiteral("io-note/api/post/getCirclePageList"),
        QStringLiteral("io-note/api/post/getPointMePageList"),
        QStringLiteral("io-note/api/post/getReceiveCommentPageList"),
        QStringLiteral("io-note/api/post/getLikesRecordPageList"),
        QStringLiteral("io-note/api/post/getFollowerPageList"),
        QStringLiteral("io-note/api/post/collcet/List"),
    };
    static const QStringList objects = {
        QStringLiteral("io-note/api/circle/detail"),    QStringLiteral("io-note/api/circle/signIn"),
        QStringLiteral("io-note/api/circle/subscribe"), QStringLiteral("io-note/api/post/getUserInfo"),
        QStringLiteral("io-note/api/post/publish"),     QStringLiteral("io-note/api/post/edit"),
    };
    if (lists.contains(path))
        return notesOk(Json::array());
    if (pages.contains(path))
        return notesOk(notesEmptyPage());
    if (objects.contains(path))
        return notesOk(Json::object());
    return std::nullopt;
}

std::optional<DevService::Reply> NotesEndpoints::handle(const DevService::Request &request)
{
    const QString &path = request.path;
    if (path == kNotesSeedPostsPath || path == kNotesSeedCommentsPath)
        return seed(request);
    if (!path.startsWith(kNotesPrefix))
        return quietRoute(path);
    const Json params = request.params();
    const QString uid = caller(request);
    if (path == kNotesFeedSignedOutPath)
        return page(params, QString());
    if (path == kNotesFeedPath) {
        if (uid.isEmpty())
            return notesRefused(kRefusedStatus, QStringLiteral("请先登录"));
        return page(params, uid);
    }
    if (path == kNotesMyListPath) {
        const QString userId = notesParam(params, "userId");
        const QString postType = notesParam(params, "postType");
        const QString keyword = notesParam(params, "keyword");
        Json list = Json::array();
        for (const StoredPost &p : m_posts) {
            if (p.author != userId)
                continue;
            if (!postType.isEmpty() && p.post.contains("postType") &&
                notesParam(p.post, "postType") != postType)
                continue;
            if (!keyword.isEmpty() && !json_util::text(p.post, "content").contains(keyword))
                continue;
            list.push_back(view(p, uid));
        }
        return notesOk(list);
    }
    if (path == kNotesDetailPath || path == kNotesBrowsePath) {
        const std::int64_t id = notesInteger(params, path == kNotesDetailPath ? "id" : "postId").value_or(0);
        const StoredPost *stored = find(id);
        if (!stored)
            return m_removed.contains(id) ? notesRefused(kRemovedStatus, QStringLiteral("该动态已被删除"))
                                          : notesRefused(kUnknownStatus, QStringLiteral("该动态不存在"));
        return notesOk(path == kNotesDetailPath ? detailView(*stored, uid) : Json(nullptr));
    }
    if (path == kNotesCommentsPath)
        return comments(params, uid);
    if (path == kNotesLikePath || path == kNotesCollectPath || path == kNotesCommentLikePath ||
        path == kNotesRemovePath) {
        if (uid.isEmpty())
            return notesRefused(kRefusedStatus, QStringLiteral("请先登录"));
        if (path == kNotesCommentLikePath) {
            const auto id = notesInteger(params, "commentId");
            if (!id)
                return notesRefused(kRefusedStatus, QStringLiteral("评论不存在"));
            return toggle(m_commentLikes, *id, uid);
        }
        const std::int64_t id = notesInteger(params, "id").value_or(0);
        if (path == kNotesRemovePath)
            return remove(id, uid);
        if (!find(id))
            return notesRefused(kRemovedStatus, QStringLiteral("该动态已被删除"));
        return toggle(path == kNotesLikePath ? m_likes : m_collects, id, uid);
    }
    if (auto reply = commentRoute(path, params, uid))
        return reply;
    return quietRoute(path);
}
