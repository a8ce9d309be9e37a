/*
 * Keeps the posts, comments, likes, collects and follows of the notes service in memory and
 * answers its HTTP routes. Requests enter through handle(), which tests the paths in a fixed
 * order, works out the caller and passes the work to a method for that route. Readers send posts
 * out through view(), which adds the totals and the viewer's own flags to a copy of the stored
 * post. Writers change the members and then call flush(), which saves the whole state once a data
 * file is set. storeJson() and loadStore() are the two halves of that file format and must change
 * together. Posts and comments share one id counter, which has to stay above the ids in use.
 */
#include "devservice/notes_endpoints.h"

#include <QDateTime>

#include <algorithm>

#include "devservice/account_endpoints.h"
#include "devservice/circle_endpoints.h"
#include "devservice/group_endpoints.h"
#include "devservice/notes_params.h"
#include "devservice/page_window.h"

namespace {

const QLatin1String kNotesPrefix("io-note/api/");
const QLatin1String kNotesDetailPath("io-note/api/post/detail");
const QLatin1String kNotesFeedPath("io-note/api/post/getPageList");
const QLatin1String kNotesFeedSignedOutPath("io-note/api/post/noLogin/getPageList");
const QLatin1String kNotesMyListPath("io-note/api/post/getMyList");
const QLatin1String kNotesCommentsPath("io-note/api/post/getCommentPageList");
const QLatin1String kNotesUserHomePath("io-note/api/post/getUserInfo");
const QLatin1String kNotesLikePath("io-note/api/post/like");
// Paths are compared letter by letter, so this spelling is part of the route.
const QLatin1String kNotesCollectPath("io-note/api/post/collcet");
const QLatin1String kNotesFansGroupsPath("io-im/api/zkim/group/category/queryFunsGroupsByUserId");
const QLatin1String kNotesCommentLikePath("io-note/api/post/comment/like");
const QLatin1String kNotesRemovePath("io-note/api/post/remove");
const QLatin1String kNotesFollowPath("io-note/api/post/subscribe");
const QLatin1String kNotesBrowsePath("io-note/api/post/browse/add");
// The control paths lie outside kNotesPrefix, so handle() has to test them before it turns away
// paths without that prefix.
const QLatin1String kNotesSeedPostsPath("devservice/posts");
const QLatin1String kNotesSeedCommentsPath("devservice/comments");
const QLatin1String kNotesSeedCategoriesPath("devservice/categories");
const QLatin1String kNotesFollowsControlPath("devservice/follows");
const QLatin1String kNotesPublishPath("io-note/api/post/publish");
const QLatin1String kNotesEditPath("io-note/api/post/edit");
const QLatin1String kNotesCategoriesPath("io-note/api/category/getCategoryList");

// The categories a new instance starts with, until setCategories() or a loaded data file replaces
// the list.
Json notesDefaultCategories()
{
    return Json::array({Json{{"id", 1}, {"name", "美食"}}, Json{{"id", 2}, {"name", "旅行"}},
                        Json{{"id", 3}, {"name", "穿搭"}}});
}

// Puts `member` into the set of `key`, or takes it out when it is there.
template <class Key> void notesToggle(QHash<Key, QSet<QString>> &sets, const Key &key, const QString &member)
{
    // The subscript creates an empty set for a new key, and taking out the last member leaves an
    // empty one behind. notesSetsJson skips such sets when saving.
    QSet<QString> &set = sets[key];
    if (set.contains(member))
        set.remove(member);
    else
        set.insert(member);
}

// The notesKeyText and notesKeyFrom overloads turn keys into JSON object names and back. The set
// templates pick one by their Key type, so the same code serves sets keyed by number and by user
// id.
QString notesKeyText(std::int64_t key)
{
    return QString::number(key);
}

QString notesKeyText(const QString &key)
{
    return key;
}

// The whole text must be a number: "12" gives 12, while "12a" gives false and makes the load fail.
bool notesKeyFrom(const QString &text, std::int64_t &key)
{
    bool ok = false;
    key = text.toLongLong(&ok);
    return ok;
}

bool notesKeyFrom(const QString &text, QString &key)
{
    key = text;
    return !text.isEmpty();
}

// A set of user ids per key (a post, a comment, a follower) as the data file keeps it: {"<key>": ["uid",
// ...]}.
template <class Key> Json notesSetsJson(const QHash<Key, QSet<QString>> &sets)
{
    Json out = Json::object();
    // QHash iterates in no fixed order. Sorting the keys here and the users below makes equal
    // state produce equal text in the data file.
    QList<Key> keys = sets.keys();
    std::sort(keys.begin(), keys.end());
    for (const Key &key : std::as_const(keys)) {
        const QSet<QString> &set = sets[key];
        if (set.isEmpty())
            continue;
        QStringList users(set.begin(), set.end());
        users.sort();
        Json list = Json::array();
        for (const QString &uid : std::as_const(users))
            list.push_back(uid);
        out[notesKeyText(key).toStdString()] = std::move(list);
    }
    return out;
}

// Reads what notesSetsJson wrote. It fills a local hash and moves it into `sets` at the very end,
// so a malformed entry returns false and leaves the caller's sets untouched.
template <class Key> bool notesLoadSets(const Json &json, QHash<Key, QSet<QString>> &sets)
{
    if (!json.is_object())
        return false;
    QHash<Key, QSet<QString>> loaded;
    for (auto it = json.begin(); it != json.end(); ++it) {
        Key key{};
        if (!notesKeyFrom(QString::fromStdString(it.key()), key) || !it->is_array())
            return false;
        for (const Json &uid : *it) {
            if (!uid.is_string())
                return false;
            // The key is created with its first user, so an empty list in the file leaves no
            // entry.
            loaded[key].insert(QString::fromStdString(uid.get<std::string>()));
        }
    }
    sets = std::move(loaded);
    return true;
}

using notes_params::notesInteger;
using notes_params::notesOk;
using notes_params::notesParam;
using notes_params::notesRefused;
using notes_params::notesTotal;

// Has the same fields as a page from notesPageOf, so a client can read both alike.
Json notesEmptyPage()
{
    return Json{{"count", 0}, {"pageNo", 1}, {"pageSize", 10}, {"extend", nullptr}, {"lists", Json::array()}};
}

// A search keyword matches the title or the text of a post; an empty one matches every post.
bool notesKeywordMatches(const Json &post, const QString &keyword)
{
    // The comparison is case-sensitive, as QString::contains is by default.
    return keyword.isEmpty() || json_util::text(post, "title").contains(keyword) ||
           json_util::text(post, "content").contains(keyword);
}

// A filter on a post's key: an empty wanted value keeps every post, a post without the key counts as any.
bool notesKeyMatches(const Json &post, const char *key, const QString &wanted)
{
    return wanted.isEmpty() || !post.contains(key) || notesParam(post, key) == wanted;
}

// The page the request asks of `all`, as the page lists go out.
DevService::Reply notesPageOf(const Json &all, const Json &params)
{
    const auto page = devservice_page::pageOf(params);
    if (!page)
        return notes_params::notesBadPage();
    // The count is that of the whole filtered list, not of this page: 25 matches with a page size
    // of 10 report 25 while the first page lists 10.
    return notesOk(Json{{"count", all.size()},
                        {"pageNo", page->no},
                        {"pageSize", page->size},
                        {"extend", nullptr},
                        {"lists", page->of(all)}});
}

} // namespace

// Gives the one instance that belongs to a DevService and creates it on first use. The constructor
// makes dev its QObject parent, so later calls find it among the direct children and it is deleted
// together with dev; callers must not delete it.
NotesEndpoints &NotesEndpoints::of(DevService &dev)
{
    auto *existing = dev.findChild<NotesEndpoints *>(QString(), Qt::FindDirectChildrenOnly);
    return existing ? *existing : *new NotesEndpoints(dev);
}

NotesEndpoints::NotesEndpoints(DevService &dev)
    : QObject(&dev), m_dev(dev), m_categories(notesDefaultCategories())
{
}

// Replaces everything this user has posted; posts of other authors stay. The elements must be JSON
// objects, because an id is written into each.
void NotesEndpoints::setPosts(const QString &userId, const QList<Json> &posts)
{
    m_posts.erase(std::remove_if(m_posts.begin(), m_posts.end(),
                                 [&](const StoredPost &p) { return p.author == userId; }),
                  m_posts.end());
    for (const Json &post : posts) {
        StoredPost stored;
        const auto id = post.find("id");
        // With m_nextId at 5, a post seeded with id 9 keeps it and moves the counter to 10, while
        // one without an integer id becomes 5 and moves it to 6. The max keeps a low seeded id
        // from pulling the counter back.
        stored.id = id != post.end() && id->is_number_integer() ? id->get<std::int64_t>() : m_nextId;
        m_nextId = std::max(m_nextId, stored.id + 1);
        stored.author = userId;
        stored.post = post;
        stored.post["id"] = stored.id;
        // A seeded id is live again. Left in m_removed, it would be reported as deleted once the
        // post disappeared from the list by another seeding.
        m_removed.remove(stored.id);
        m_posts << stored;
    }
    flush();
}

// Merges posts by id, where setPosts() replaces the user's whole list. Posts without an integer id
// are skipped, since there is nothing to match them by.
void NotesEndpoints::putPosts(const QString &userId, const QList<Json> &posts)
{
    for (const Json &post : posts) {
        const auto id = post.find("id");
        if (id == post.end() || !id->is_number_integer())
            continue;
        StoredPost stored;
        stored.id = id->get<std::int64_t>();
        stored.author = userId;
        stored.post = post;
        m_nextId = std::max(m_nextId, stored.id + 1);
        m_removed.remove(stored.id);
        const auto same = std::find_if(m_posts.begin(), m_posts.end(),
                                       [&](const StoredPost &p) { return p.id == stored.id; });
        // Replacing in place keeps the post's position, which decides its order in an unsorted
        // feed. The entry also takes userId as its author, whoever held the id before.
        if (same != m_posts.end())
            *same = stored;
        else
            m_posts << stored;
    }
    flush();
}

// Returns the posts as stored, without the totals and viewer flags that view() adds.
QList<Json> NotesEndpoints::posts(const QString &userId) const
{
    QList<Json> out;
    for (const StoredPost &p : m_posts) {
        if (p.author == userId)
            out << p.post;
    }
    return out;
}

QList<Json> NotesEndpoints::circlePosts(std::int64_t circleId, const QString &viewer) const
{
    QList<Json> out;
    for (const StoredPost &p : m_posts) {
        // The left side is an optional: a post without a readable circleId compares unequal to
        // every number and is left out.
        if (notesInteger(p.post, "circleId") == circleId)
            out << view(p, viewer);
    }
    return out;
}

bool NotesEndpoints::hasPost(std::int64_t id) const
{
    return find(id) != nullptr;
}

// Replaces the whole comment list of one post. The post itself need not exist, so comments can be
// seeded before it.
void NotesEndpoints::setComments(std::int64_t postId, const QList<Json> &comments)
{
    QList<Json> stored;
    // Taken by value, since a comment without an integer id gets one written into it before it is
    // stored.
    for (Json comment : comments) {
        const auto id = comment.find("id");
        if (id == comment.end() || !id->is_number_integer())
            comment["id"] = m_nextId;
        m_nextId = std::max(m_nextId, comment["id"].get<std::int64_t>() + 1);
        stored << comment;
    }
    m_comments[postId] = stored;
    flush();
}

// Anything but an array becomes an empty list, so the member stays an array, as loadStore()
// demands of a saved file.
void NotesEndpoints::setCategories(const Json &categories)
{
    m_categories = categories.is_array() ? categories : Json::array();
    flush();
}

// Builds the complete state as one object. A key added here needs its counterpart in loadStore(),
// or the value is lost at the next start.
Json NotesEndpoints::storeJson() const
{
    Json posts = Json::array();
    // The author stands beside the post rather than inside it, because the stored post need not
    // carry a userId.
    for (const StoredPost &p : m_posts)
        posts.push_back(Json{{"id", p.id}, {"author", p.author}, {"post", p.post}});
    QList<std::int64_t> removedIds(m_removed.begin(), m_removed.end());
    std::sort(removedIds.begin(), removedIds.end());
    Json removed = Json::array();
    for (std::int64_t id : std::as_const(removedIds))
        removed.push_back(id);
    Json comments = Json::object();
    for (auto it = m_comments.begin(); it != m_comments.end(); ++it) {
        Json list = Json::array();
        for (const Json &c : it.value())
            list.push_back(c);
        // JSON object names are texts, so the post id is written as one and parsed back in
        // loadStore().
        comments[QString::number(it.key()).toStdString()] = std::move(list);
    }
    return Json{{"nextId", m_nextId},
                {"posts", std::move(posts)},
                {"removed", std::move(removed)},
                {"comments", std::move(comments)},
                {"likes", notesSetsJson(m_likes)},
                {"collects", notesSetsJson(m_collects)},
                {"commentLikes", notesSetsJson(m_commentLikes)},
                {"follows", notesSetsJson(m_follows)},
                {"categories", m_categories},
                {"interactions", interactionsJson()}};
}

// Reads a saved state in two stages: everything is parsed into locals first, and the members are
// replaced after the last check. A file refused halfway therefore leaves the posts, comments and
// sets in memory as they were.
bool NotesEndpoints::loadStore(const Json &store)
{
    if (!store.is_object())
        return false;
    const auto posts = store.find("posts");
    const auto removed = store.find("removed");
    const auto comments = store.find("comments");
    const auto categories = store.find("categories");
    // These four parts are required. The sets read further down default to empty objects, so a
    // file without likes, collects or follows still loads.
    if (posts == store.end() || !posts->is_array() || removed == store.end() || !removed->is_array() ||
        comments == store.end() || !comments->is_object() || categories == store.end() ||
        !categories->is_array())
        return false;
    QList<StoredPost> loadedPosts;
    // The counter starts at 1 or more and is then raised past each loaded post: a saved nextId of
    // 3 with a post 7 gives 8. Without this a new post could take the id of an old one.
    std::int64_t nextId = std::max<std::int64_t>(1, json_util::integer(store, "nextId", 1));
    for (const Json &p : *posts) {
        const auto id = json_util::strictInteger(p, "id");
        const auto author = json_util::strictText(p, "author");
        if (!id.present() || !author.present() || !p.contains("post") || !p.at("post").is_object())
            return false;
        loadedPosts << StoredPost{*id.value, *author.value, p.at("post")};
        nextId = std::max(nextId, *id.value + 1);
    }
    QSet<std::int64_t> loadedRemoved;
    for (const Json &id : *removed) {
        if (!id.is_number_integer())
            return false;
        loadedRemoved.insert(id.get<std::int64_t>());
    }
    QHash<std::int64_t, QList<Json>> loadedComments;
    for (auto it = comments->begin(); it != comments->end(); ++it) {
        bool ok = false;
        const qlonglong postId = QString::fromStdString(it.key()).toLongLong(&ok);
        if (!ok || !it->is_array())
            return false;
        // A post whose list is empty gets no entry, which reads the same as an empty list
        // everywhere the lists are looked up by value.
        for (const Json &c : *it)
            loadedComments[postId] << c;
    }
    QHash<std::int64_t, QSet<QString>> likes, collects, commentLikes;
    QHash<QString, QSet<QString>> follows;
    if (!notesLoadSets(store.value("likes", Json::object()), likes) ||
        !notesLoadSets(store.value("collects", Json::object()), collects) ||
        !notesLoadSets(store.value("commentLikes", Json::object()), commentLikes) ||
        !notesLoadSets(store.value("follows", Json::object()), follows))
        return false;
    // The last step that can fail. It works on state outside the locals above, so a check added
    // after it could refuse a file whose interactions were already handed over.
    if (!loadInteractions(store.value("interactions", Json())))
        return false;
    m_posts = std::move(loadedPosts);
    m_removed = std::move(loadedRemoved);
    m_comments = std::move(loadedComments);
    m_likes = std::move(likes);
    m_collects = std::move(collects);
    m_commentLikes = std::move(commentLikes);
    m_follows = std::move(follows);
    m_categories = *categories;
    m_nextId = nextId;
    return true;
}

// Hands the data file two callbacks, one that loads a parsed store and one that supplies the
// current state. A false from loadStore() is how unusable content is reported.
bool NotesEndpoints::useDataFile(const QString &file, QString *error)
{
    return m_dataFile.use(
        file, QStringLiteral("posts"), [this](const Json &store) { return loadStore(store); },
        [this] { return storeJson(); }, error);
}

// Writes the entire store each time, not a difference. Before useDataFile() has set a file it does
// nothing, so the service also runs purely in memory.
void NotesEndpoints::flush()
{
    if (m_dataFile.isSet())
        m_dataFile.write(storeJson());
}

// The routes treat an empty result as a caller who is not signed in.
QString NotesEndpoints::caller(const DevService::Request &request) const
{
    return AccountEndpoints::of(m_dev).signedInCaller(request);
}

// Searches the list from the front and returns a pointer into m_posts, or null for an id that is
// unknown or deleted. The pointer must not be used after posts are added or erased, since both can
// move the elements.
const NotesEndpoints::StoredPost *NotesEndpoints::find(std::int64_t id) const
{
    for (const StoredPost &p : m_posts) {
        if (p.id == id)
            return &p;
    }
    return nullptr;
}

// The form in which a post goes out to one viewer. The stored post is copied and its id and userId
// are overwritten from the StoredPost, so a seeded post with a differing userId still shows its
// real owner.
Json NotesEndpoints::view(const StoredPost &stored, const QString &viewer) const
{
    Json post = stored.post;
    const QSet<QString> likers = m_likes.value(stored.id);
    const QSet<QString> collectors = m_collects.value(stored.id);
    post["id"] = stored.id;
    post["userId"] = stored.author;
    // Computed from the stored value and the number of users who liked it here, so seeded totals
    // and live likes both play a part. An anonymous viewer gets 0 in isLike and isCollect.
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

// Builds the feed in three steps: the filters, which must all agree, then the optional sort, then
// the page. Sorting and paging come last because both need the complete set of matches.
DevService::Reply NotesEndpoints::page(const Json &params, const QString &viewer) const
{
    const QString userId = notesParam(params, "userId");
    const QString keyword = notesParam(params, "keyword");
    // The text "null" is accepted as a type and switches that filter off, just as an empty one
    // does.
    const QString type = notesParam(params, "type");
    // Circle feeds: a post type (a post without one counts as any), a circle ("-1" any), or with isFollow
    // "-1" only the circles the viewer follows; circleLevel "2" keeps the posts of a circle.
    const QString postType = notesParam(params, "postType");
    const QString circleId = notesParam(params, "circleId");
    const bool circlePostsOnly = notesParam(params, "circleLevel") == QLatin1String("2");
    // Stricter than the type filters: a post that names no topic is dropped when one is asked for,
    // whereas a post without a type would be kept.
    const QString topicId = notesParam(params, "topicId");
    const QString circleTopicId = notesParam(params, "circleTopicId");
    const bool followedOnly = notesParam(params, "isFollow") == QLatin1String("-1");
    // The circles are looked up once, before the loop, and only when the request asks for them.
    const QSet<std::int64_t> followed =
        followedOnly ? CircleEndpoints::of(m_dev).followedBy(viewer) : QSet<std::int64_t>();
    Json all = Json::array();
    for (const StoredPost &p : m_posts) {
        if (!userId.isEmpty() && p.author != userId)
            continue;
        if (!notesKeywordMatches(p.post, keyword))
            continue;
        // "2" asks for video posts; a post without "type" counts as any type.
        if (type != QLatin1String("null") && !notesKeyMatches(p.post, "type", type))
            continue;
        if (!notesKeyMatches(p.post, "postType", postType))
            continue;
        // A circle is compared as text: a post in circle 12 matches "12". Posts outside any circle
        // drop out as soon as a particular circle, followed circles or circleLevel "2" is
        // requested.
        const std::optional<std::int64_t> postCircle = notesInteger(p.post, "circleId");
        if (!circleId.isEmpty() && circleId != QLatin1String("-1") &&
            (!postCircle || QString::number(*postCircle) != circleId))
            continue;
        if (followedOnly && (!postCircle || !followed.contains(*postCircle)))
            continue;
        if (circlePostsOnly && !postCircle)
            continue;
        // A topic page lists only the posts of its topic.
        if ((!topicId.isEmpty() && notesParam(p.post, "topicId") != topicId) ||
            (!circleTopicId.isEmpty() && notesParam(p.post, "circleTopicId") != circleTopicId))
            continue;
        Json shown = view(p, viewer);
        // Added here because view() leaves it out; detailView() does the same for a single post.
        shown["isFollowerAuthor"] = !viewer.isEmpty() && follows(viewer, p.author) ? 1 : 0;
        all.push_back(std::move(shown));
    }
    // hotOrd: most liked first; timeOrd: newest first. Equal posts keep the order they were seeded in.
    if (notesParam(params, "hotOrd") == QLatin1String("1")) {
        // Sorts the finished views, so likes given through this service count towards the order.
        // When both orders are requested, hotOrd wins.
        std::stable_sort(all.begin(), all.end(), [](const Json &a, const Json &b) {
            return notesInteger(a, "likeTotal").value_or(0) > notesInteger(b, "likeTotal").value_or(0);
        });
    } else if (notesParam(params, "timeOrd") == QLatin1String("1")) {
        std::stable_sort(all.begin(), all.end(), [](const Json &a, const Json &b) {
            // Date texts with the year first and fixed-width fields sort like the moments they
            // name: "2024-03-10 08:00:00" is greater than "2024-03-09 23:59:59".
            return json_util::text(a, "createTime") > json_util::text(b, "createTime");
        });
    }
    return notesPageOf(all, params);
}

// Lists what userId has collected, while the isLike and isCollect flags describe the viewer, who
// may be someone else. An empty userId gives an empty page.
DevService::Reply NotesEndpoints::collected(const Json &params, const QString &viewer) const
{
    const QString userId = notesParam(params, "userId");
    const QString keyword = notesParam(params, "keyword");
    Json all = Json::array();
    for (const StoredPost &p : m_posts) {
        if (!userId.isEmpty() && m_collects.value(p.id).contains(userId) &&
            notesKeywordMatches(p.post, keyword))
            all.push_back(view(p, viewer));
    }
    return notesPageOf(all, params);
}

// Finds the groups that userId owns by asking for the role in each group; being a plain member is
// not enough. Without a userId the answer is an empty list.
DevService::Reply NotesEndpoints::fanGroups(const QString &userId) const
{
    const GroupEndpoints &groups = GroupEndpoints::of(m_dev);
    Json list = Json::array();
    for (const QString &gid : groups.groupIds()) {
        if (userId.isEmpty() || groups.roleOf(gid, userId) != GroupEndpoints::GroupRole::owner)
            continue;
        if (const auto group = groups.group(gid))
            list.push_back(*group);
    }
    return notesOk(list);
}

// The same request sets and clears: the first call adds the user, the second takes them out again.
// The reply carries null both times, so the new state shows only in a later view.
DevService::Reply NotesEndpoints::toggle(QHash<std::int64_t, QSet<QString>> &set, std::int64_t id,
                                         const QString &uid)
{
    notesToggle(set, id, uid);
    flush();
    return notesOk(nullptr);
}

// Deletes a post and its comments, and keeps the id in m_removed so that later requests can tell a
// deleted post from one that never existed.
DevService::Reply NotesEndpoints::remove(std::int64_t id, const QString &uid)
{
    const StoredPost *stored = find(id);
    if (!stored)
        return notesRefused(kRefusedStatus, m_removed.contains(id) ? QStringLiteral("该动态已删除")
                                                                   : QStringLiteral("该动态不存在"));
    // A circle's managers may delete any post of their circle for good.
    const std::optional<std::int64_t> circle = notesInteger(stored->post, "circleId");
    // Everything needed from `stored` is read before the erase below, which leaves the pointer
    // dangling.
    if (stored->author != uid && !(circle && CircleEndpoints::of(m_dev).manages(*circle, uid)))
        return notesRefused(kRefusedStatus, QStringLiteral("只能删除自己的动态"));
    m_posts.erase(
        std::remove_if(m_posts.begin(), m_posts.end(), [id](const StoredPost &p) { return p.id == id; }),
        m_posts.end());
    m_removed.insert(id);
    m_comments.remove(id);
    flush();
    return notesOk(nullptr);
}

// Fills the store through the control paths. Each list is checked in full before a setter runs, so
// one bad element refuses the request and the earlier data stays.
DevService::Reply NotesEndpoints::seed(const DevService::Request &request)
{
    const Json params = request.params();
    if (request.path == kNotesSeedCategoriesPath) {
        const auto list = params.find("categories");
        if (list == params.end() || !list->is_array())
            return notesRefused(kRefusedStatus, QStringLiteral("a list of categories is needed"));
        for (const Json &item : *list) {
            if (!json_util::strictInteger(item, "id").present() ||
                !json_util::strictText(item, "name").present())
                return notesRefused(kRefusedStatus,
                                    QStringLiteral("every category has an integer id and a name"));
        }
        setCategories(*list);
        return notesOk(Json{{"seeded", list->size()}});
    }
    // Posts and comments share the rest of the method. They differ in the name of the list and in
    // the owner: a user id for posts, a post id for comments.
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
        // The owner arrives as text. A post id that is no integer is refused here, since
        // m_comments is keyed by number.
        const qlonglong postId = owner.toLongLong(&ok);
        if (!ok)
            return notesRefused(kRefusedStatus, QStringLiteral("postId is an integer"));
        setComments(postId, seeded);
    }
    return notesOk(Json{{"seeded", seeded.size()}});
}

// Answers routes that have no behaviour here with an empty value of a fitting shape: an object, an
// array or a page. An unlisted path gives nullopt, which tells the caller of handle() that this
// class does not answer it.
std::optional<DevService::Reply> NotesEndpoints::quietRoute(const QString &path) const
{
    // The client's routes outside io-note/api/ that no other part of the devservice answers.
    static const QStringList elsewhereObjects = {
        QStringLiteral("io-user/api/report/addReport"),
    };
    if (elsewhereObjects.contains(path))
        return notesOk(Json::object());
    static const QStringList lists = {
        QStringLiteral("io-note/api/circle/subscribe/list"),
        QStringLiteral("io-note/api/circle/index"),
        QStringLiteral("io-note/api/circle/noLogin/index"),
        QStringLiteral("io-note/api/circle/getCirCleList"),
        QStringLiteral("io-note/api/circle/noLogin/getCirCleList"),
    };
    static const QStringList pages = {
        QStringLiteral("io-note/api/post/getCirclePageList"),
    };
    static const QStringList objects = {
        QStringLiteral("io-note/api/circle/detail"),
        QStringLiteral("io-note/api/circle/signIn"),
        QStringLiteral("io-note/api/circle/subscribe"),
    };
    if (lists.contains(path))
        return notesOk(Json::array());
    if (pages.contains(path))
        return notesOk(notesEmptyPage());
    if (objects.contains(path))
        return notesOk(Json::object());
    return std::nullopt;
}

// The order of the tests matters. Control paths and the few routes outside kNotesPrefix come
// first, then the reads, then the changes that need a signed-in caller, and quietRoute() last, so
// a real handler wins over an empty answer. A result of nullopt means that the path is not served
// here.
std::optional<DevService::Reply> NotesEndpoints::handle(const DevService::Request &request)
{
    const QString &path = request.path;
    if (path == kNotesSeedPostsPath || path == kNotesSeedCommentsPath || path == kNotesSeedCategoriesPath)
        return seed(request);
    if (path == kNotesFollowsControlPath) {
        // Sorted because the set has no fixed order; the list is then the same on each request. A
        // user who follows nobody gives an empty array.
        QStringList followed = m_follows.value(notesParam(request.params(), "userId")).values();
        followed.sort();
        Json list = Json::array();
        for (const QString &target : std::as_const(followed))
            list.push_back(target.toStdString());
        return notesOk(list);
    }
    // A report names its reporter: only a signed-in caller files one.
    if (path == QLatin1String("io-user/api/report/addReport") && caller(request).isEmpty())
        return notesRefused(kRefusedStatus, QStringLiteral("请先登录"));
    if (path == kNotesFansGroupsPath)
        return fanGroups(notesParam(request.params(), "userId"));
    if (!path.startsWith(kNotesPrefix))
        return quietRoute(path);
    const Json params = request.params();
    // May be empty. The reads below pass it on as an anonymous viewer, and the routes that need a
    // user check it themselves.
    const QString uid = caller(request);
    // The empty viewer is deliberate in its effect: even a signed-in caller gets this feed without
    // personal flags.
    if (path == kNotesFeedSignedOutPath)
        return page(params, QString());
    if (path == kNotesFeedPath) {
        if (uid.isEmpty())
            return notesRefused(kRefusedStatus, QStringLiteral("请先登录"));
        return page(params, uid);
    }
    // Selects by the userId in the request, not by the caller, and returns all matches in one
    // array without paging. The caller only decides the viewer flags.
    if (path == kNotesMyListPath) {
        const QString userId = notesParam(params, "userId");
        const QString postType = notesParam(params, "postType");
        const QString keyword = notesParam(params, "keyword");
        const QString showType = notesParam(params, "showType");
        Json list = Json::array();
        for (const StoredPost &p : m_posts) {
            if (p.author != userId || !notesKeyMatches(p.post, "postType", postType) ||
                !notesKeyMatches(p.post, "showType", showType) || !notesKeywordMatches(p.post, keyword))
                continue;
            list.push_back(view(p, uid));
        }
        return notesOk(list);
    }
    if (path == QLatin1String("io-note/api/post/collcet/List"))
        return collected(params, uid);
    if (path == kNotesDetailPath || path == kNotesBrowsePath) {
        // The two routes name the post differently: "id" for the detail, "postId" for browsing.
        // Browsing only checks that the post exists and answers null.
        const std::int64_t id = notesInteger(params, path == kNotesDetailPath ? "id" : "postId").value_or(0);
        const StoredPost *stored = find(id);
        if (!stored)
            return m_removed.contains(id) ? notesRefused(kRemovedStatus, QStringLiteral("该动态已被删除"))
                                          : notesRefused(kUnknownStatus, QStringLiteral("该动态不存在"));
        return notesOk(path == kNotesDetailPath ? detailView(*stored, uid) : Json(nullptr));
    }
    if (path == kNotesCommentsPath)
        return comments(params, uid);
    // Both directions of following share people(). The flag is true for the follower list and
    // false for the users someone follows.
    if (path == QLatin1String("io-note/api/post/getMySubscribePageList") ||
        path == QLatin1String("io-note/api/post/getFollowerPageList"))
        return people(params, uid, path.endsWith(QLatin1String("getFollowerPageList")));
    if (path == kNotesUserHomePath)
        return homeCounters(notesParam(params, "userId"), uid);
    if (path == kNotesCategoriesPath)
        return notesOk(m_categories);
    if (path == kNotesPublishPath || path == kNotesEditPath) {
        if (uid.isEmpty())
            return notesRefused(kRefusedStatus, QStringLiteral("请先登录"));
        return path == kNotesPublishPath ? publish(params, uid) : edit(params, uid);
    }
    if (path == kNotesLikePath || path == kNotesCollectPath || path == kNotesCommentLikePath ||
        path == kNotesRemovePath || path == kNotesFollowPath) {
        // One sign-in check covers the five routes of this block, so toggle() and remove() can
        // count on a non-empty uid.
        if (uid.isEmpty())
            return notesRefused(kRefusedStatus, QStringLiteral("请先登录"));
        if (path == kNotesFollowPath) {
            const QString target = notesParam(params, "targetUserId");
            if (target.isEmpty() || target == uid)
                return notesRefused(kRefusedStatus, QStringLiteral("不能关注该用户"));
            // m_follows is keyed by the follower and holds the users they follow; follower lists
            // and counts are derived by searching it. Sending the request again ends the
            // following.
            notesToggle(m_follows, uid, target);
            flush();
            return notesOk(nullptr);
        }
        if (path == kNotesCommentLikePath) {
            const auto id = notesInteger(params, "commentId");
            if (!id)
                return notesRefused(kRefusedStatus, QStringLiteral("评论不存在"));
            // The toggle goes first, so likeToggled() sees the new state and can tell a like from
            // its withdrawal. The reply is kept meanwhile and returned unchanged.
            DevService::Reply reply = toggle(m_commentLikes, *id, uid);
            likeToggled(false, *id, uid);
            return reply;
        }
        const std::int64_t id = notesInteger(params, "id").value_or(0);
        if (path == kNotesRemovePath)
            return remove(id, uid);
        // Likes and collects need a post that still exists. Deleted and unknown ids get the same
        // answer here, unlike on the detail route.
        if (!find(id))
            return notesRefused(kRemovedStatus, QStringLiteral("该动态已被删除"));
        DevService::Reply reply = toggle(path == kNotesLikePath ? m_likes : m_collects, id, uid);
        if (path == kNotesLikePath)
            likeToggled(true, id, uid);
        return reply;
    }
    // Each of these helpers returns nullopt for a path that is not its own, which passes the
    // request to the next one.
    if (auto reply = interactionRoute(path, params, uid))
        return reply;
    if (auto reply = commentRoute(path, params, uid))
        return reply;
    return quietRoute(path);
}

// Lists the followers of userId or the users they follow, filtered by nickname and paged.
DevService::Reply NotesEndpoints::people(const Json &params, const QString &viewer, bool fans) const
{
    const QString userId = notesParam(params, "userId");
    const QString userName = notesParam(params, "userName");
    QStringList users;
    if (fans) {
        // Followers have no index of their own, so the follow set of each user is searched for
        // userId.
        for (auto it = m_follows.cbegin(); it != m_follows.cend(); ++it) {
            if (it.value().contains(userId))
                users << it.key();
        }
    } else {
        const QSet<QString> followed = m_follows.value(userId);
        users = QStringList(followed.cbegin(), followed.cend());
    }
    // Fixes the order between requests. Without it, hash order could make a person appear on two
    // pages or on none.
    users.sort();
    const AccountEndpoints &accounts = AccountEndpoints::of(m_dev);
    Json all = Json::array();
    for (const QString &user : users) {
        const auto account = accounts.account(user);
        // A user without an account is listed with an empty nickname, and drops out as soon as a
        // userName is searched for.
        const QString nickname = account ? account->nickname : QString();
        if (!userName.isEmpty() && !nickname.contains(userName))
            continue;
        // isSub tells whether the viewer follows the listed person, not whether userId does. It is
        // a text here, whereas homeCounters() sends a number.
        all.push_back(Json{{"userId", user},
                           {"nickname", nickname},
                           {"userAvatarFileName", ""},
                           {"sign", ""},
                           {"isSub", follows(viewer, user) ? "1" : "0"}});
    }
    return notesPageOf(all, params);
}

// Counts the figures for a user's home page on each request rather than keeping them, so they
// cannot drift from the posts and follows. An account must exist; one without posts gets zeros for
// its post counts.
DevService::Reply NotesEndpoints::homeCounters(const QString &userId, const QString &viewer) const
{
    if (userId.isEmpty() || !AccountEndpoints::of(m_dev).hasAccount(userId))
        return notesRefused(kRefusedStatus, QStringLiteral("用户不存在"));
    std::int64_t postCount = 0, likes = 0, collects = 0;
    for (const StoredPost &p : m_posts) {
        if (p.author != userId)
            continue;
        ++postCount;
        // Goes through view() so that the sums use the totals readers see. Two posts showing 3 and
        // 4 likes give 7, sent as both likeCount and getLikesCount.
        const Json seen = view(p, viewer);
        likes += json_util::integer(seen, "likeTotal");
        collects += json_util::integer(seen, "collectTotal");
    }
    std::int64_t fans = 0;
    for (auto it = m_follows.cbegin(); it != m_follows.cend(); ++it)
        fans += it.value().contains(userId) ? 1 : 0;
    Json counters = Json::object();
    counters["subCount"] = m_follows.value(userId).size();
    counters["funsCount"] = fans;
    counters["likeCount"] = likes;
    counters["postCount"] = postCount;
    counters["getLikesCount"] = likes;
    counters["getCollectCount"] = collects;
    counters["backgroudImage"] = "";
    counters["isSub"] = follows(viewer, userId) ? 1 : 0;
    return notesOk(counters);
}

// Turns request parameters into the part of a post its author controls, for publish() and edit()
// alike. Only listed keys are copied, so an id, author or like total slipped into a request has no
// effect. It gives nullopt when a value has the wrong kind or exceeds a limit.
std::optional<Json> NotesEndpoints::postFields(const Json &params) const
{
    // What an author writes of a post. The rest of a post (its id, author and nickname, times, like, comment
    // and collect totals, audit status, top and essence flags) is the service's and never taken from a
    // request.
    static constexpr const char *kAuthorFields[] = {
        "type",        "title",          "content",   "categoryId", "fileUrls",    "location",
        "locationStr", "showType",       "showUserIds", "excludeUserIds", "topicId", "size",
        "productId",   "productName",    "productImg",  "groupId",   "groupName",  "groupAvatarUpdateTime",
        "circleId",    "circleTopicId",  "postType"};
    Json post = Json::object();
    for (const char *key : kAuthorFields) {
        // The presence test must come before the subscript: reading a missing key from a const
        // JSON object is undefined in nlohmann::json.
        if (!params.is_object() || !params.contains(key))
            continue;
        const Json &value = params[key];
        // Each is a text or a number as the client sends it, of a bounded length.
        if (!value.is_null() && !value.is_string() && !value.is_number())
            return std::nullopt;
        // The limit is in bytes of UTF-8, not characters; a Chinese character usually takes three.
        if (value.is_string() && value.get_ref<const std::string &>().size() > kPostFieldBytes)
            return std::nullopt;
        post[key] = value;
    }
    // The client sends texts where readers of a post expect integers: they are stored as a post is read.
    for (const char *key : {"type", "showType", "categoryId"}) {
        // A type sent as "2" is stored as the number 2. A value that cannot be read as an integer
        // is dropped rather than stored as text.
        if (const auto value = notesInteger(params, key))
            post[key] = *value;
        else
            post.erase(key);
    }
    Json urls = Json::array();
    // The client's comma-separated text becomes an array: "a.png,,b.png" gives two entries. The
    // array is set even when the request has no fileUrls, so an edit that sends none clears the
    // files of the post.
    for (const QString &url : notesParam(params, "fileUrls").split(QLatin1Char(','), Qt::SkipEmptyParts))
        urls.push_back(url);
    if (urls.size() > kPostFiles)
        return std::nullopt;
    post["fileUrls"] = std::move(urls);
    post.erase("categoryStr");
    // The name is looked up in the service's own list, not taken from the request. An id that
    // matches no category stays without a name.
    if (const auto category = notesInteger(params, "categoryId")) {
        for (const Json &c : m_categories) {
            if (json_util::integer(c, "id") == *category)
                post["categoryStr"] = json_util::text(c, "name");
        }
    }
    return post;
}

// Creates a post from the author's fields and adds what belongs to the service. Field check and
// post limit both come before the id is taken, so a refusal changes nothing.
DevService::Reply NotesEndpoints::publish(const Json &params, const QString &uid)
{
    std::optional<Json> fields = postFields(params);
    if (!fields)
        return notesRefused(kRefusedStatus, QStringLiteral("参数错误"));
    // Counts the author's posts currently in the list. Deleted ones are gone from m_posts, so
    // deleting makes room again.
    if (std::count_if(m_posts.cbegin(), m_posts.cend(), [&uid](const StoredPost &p) { return p.author == uid; }) >=
        kPostsPerAuthor)
        return notesRefused(kRefusedStatus, QStringLiteral("发布数量已达上限"));
    StoredPost stored;
    stored.id = m_nextId++;
    stored.author = uid;
    stored.post = std::move(*fields);
    // The profile's nickname; an account that never set up a profile goes by the name it signed up with.
    const std::optional<Json> profile = m_dev.userRecord(uid);
    QString nickname = profile ? json_util::text(*profile, "nickname") : QString();
    if (nickname.isEmpty()) {
        if (const auto account = AccountEndpoints::of(m_dev).account(uid))
            nickname = account->nickname;
    }
    stored.post["id"] = stored.id;
    stored.post["userId"] = uid;
    // Copied into the post at this moment; a later change of the nickname does not reach posts
    // already stored.
    stored.post["userNickName"] = nickname;
    stored.post["createTime"] =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    stored.post["likeTotal"] = 0;
    stored.post["commentTotal"] = 0;
    stored.post["collectTotal"] = 0;
    stored.post["auditStatus"] = 0;
    m_posts << stored;
    flush();
    // Runs after the save and gets the element inside m_posts, not the local copy. That reference
    // holds only until the list changes.
    posted(m_posts.last());
    return notesOk(Json{{"id", stored.id}});
}

// Changes a post of the caller in place. Existence, ownership and the fields are checked in that
// order before the first write, so a refused edit leaves the post as it was.
DevService::Reply NotesEndpoints::edit(const Json &params, const QString &uid)
{
    const std::int64_t id = notesInteger(params, "id").value_or(0);
    auto it = std::find_if(m_posts.begin(), m_posts.end(), [id](const StoredPost &p) { return p.id == id; });
    if (it == m_posts.end())
        return notesRefused(kRefusedStatus, QStringLiteral("该动态不存在"));
    if (it->author != uid)
        return notesRefused(kRefusedStatus, QStringLiteral("只能编辑自己的动态"));
    const std::optional<Json> edited = postFields(params);
    if (!edited)
        return notesRefused(kRefusedStatus, QStringLiteral("参数错误"));
    const Json &fields = *edited;
    // Merges rather than replaces: a title missing from the request keeps its old text, and so do
    // the totals and createTime, which postFields() does not return.
    for (auto field = fields.begin(); field != fields.end(); ++field)
        it->post[field.key()] = field.value();
    // A category the edit no longer names leaves with its name.
    for (const char *key : {"type", "showType", "categoryId", "categoryStr"}) {
        if (!fields.contains(key))
            it->post.erase(key);
    }
    // Only updateTime moves. The feed's timeOrd sorts by createTime, so an edit does not lift a
    // post to the top.
    it->post["updateTime"] =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    flush();
    return notesOk(Json{{"id", id}});
}
