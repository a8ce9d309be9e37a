/*
 * Answers the requests by which a circle's leader and sub-leaders run it. adminRoute is the way in
 * and sets the gates in order: path, signed-in caller, existing circle, then the caller's place
 * from placeOf; most work then goes to a method that relies on those gates. Pins, removed posts
 * and bans are kept beside the posts and circles, keyed by id, and take effect when a reply is
 * built, so the posts from NotesEndpoints are not rewritten here. Edits and sub-leader changes go
 * into the stored circle through findMutable.
 */
#include <algorithm>

#include "devservice/account_endpoints.h"
#include "devservice/circle_endpoints.h"
#include "devservice/notes_endpoints.h"
#include "devservice/notes_params.h"
#include "devservice/page_window.h"

namespace circle_admin_endpoints {

const QLatin1String kMasterInfoPath("io-note/api/circleMaster/info");
const QLatin1String kManagedPostsPath("io-note/api/post/getCirclePostManPageList");
const QLatin1String kSetTopPath("io-note/api/post/setTop");
const QLatin1String kSetRemovePath("io-note/api/post/setRemove");
const QLatin1String kEditPath("io-note/api/circle/edit");
const QLatin1String kModifyAvatarPath("io-note/api/circle/modifyAvatar");
const QLatin1String kMembersPath("io-note/api/circleUserBan/list");
const QLatin1String kBanPath("io-note/api/circleUserBan/set");
const QLatin1String kSetSubLeadersPath("io-note/api/circleMaster/setMinMa");
const QLatin1String kSubLeadersPath("io-note/api/circleMaster/minMaList");

// The order counts: editCircle stores the first of these that a request holds and stops there.
const char *const kTextFields[] = {"profile", "introduce", "description"};

// A user id goes out as a number when it is one (the service's ids are), else as its text.
Json userIdJson(const QString &uid)
{
    // "1000" goes out as the number 1000, while "u7", or digits too large for 64 bits, stay text.
    bool ok = false;
    const qlonglong n = uid.toLongLong(&ok);
    return ok ? Json(n) : Json(uid);
}

bool textMatches(const Json &post, const QString &keyword)
{
    if (keyword.isEmpty())
        return true;
    return json_util::text(post, "title").contains(keyword) ||
           json_util::text(post, "content").contains(keyword);
}

// A missing key and a value of another type both give 0, so an id sent as the text "7" reads as 0
// here.
std::int64_t integerOr0(const Json &record, const char *key)
{
    const auto it = record.find(key);
    return it != record.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

DevService::Reply refused(const QString &message)
{
    return notes_params::notesRefused(CircleEndpoints::kRefusedStatus, message);
}

} // namespace circle_admin_endpoints

using namespace circle_admin_endpoints;

// Gives 1 for the leader, 2 for a sub-leader and 0 for anyone else, an empty uid or an unknown
// circle. The leader is tested first, so an id that is also among the sub-leaders still gives 1.
// Sub-leaders are matched as strings only; a number in subLeaderIds is passed over.
int CircleEndpoints::placeOf(std::int64_t id, const QString &uid) const
{
    const Json *circle = find(id);
    if (!circle || uid.isEmpty())
        return 0;
    if (json_util::idText(*circle, "circleMasterId") == uid)
        return 1;
    const auto subs = circle->find("subLeaderIds");
    if (subs != circle->end() && subs->is_array() &&
        std::any_of(subs->begin(), subs->end(),
                    [&](const Json &s) { return s.is_string() && s == uid.toStdString(); }))
        return 2;
    return 0;
}

// The pointer refers into m_circles, so it must not be kept across a change to that list. at
// throws when a circle has no id, so each stored circle needs an integer one.
Json *CircleEndpoints::findMutable(std::int64_t id)
{
    for (Json &circle : m_circles) {
        if (circle.at("id").get<std::int64_t>() == id)
            return &circle;
    }
    return nullptr;
}

// Works on its own copy of the post. An entry in m_pins decides isTop even when it is false, so an
// unpinned post gets 0 over its own value; without an entry the post keeps what it came with.
Json CircleEndpoints::circleView(Json post) const
{
    const std::int64_t postId = integerOr0(post, "id");
    if (m_pins.contains(postId))
        post["isTop"] = m_pins.value(postId) ? 1 : 0;
    return post;
}

// Joins followers, leader and sub-leaders in a set, so a leader who also follows the circle is
// listed once. Leaders count as members without following.
QStringList CircleEndpoints::memberIds(std::int64_t id) const
{
    QSet<QString> ids = m_followers.value(id);
    if (const Json *circle = find(id)) {
        const QString leader = json_util::idText(*circle, "circleMasterId");
        if (!leader.isEmpty())
            ids.insert(leader);
        if (const auto subs = circle->find("subLeaderIds"); subs != circle->end() && subs->is_array()) {
            for (const Json &s : *subs) {
                if (s.is_string())
                    ids.insert(QString::fromStdString(s.get<std::string>()));
            }
        }
    }
    QStringList out(ids.cbegin(), ids.cend());
    // Numeric ids in numeric order, so "999" comes before "1000".
    std::sort(out.begin(), out.end(), [](const QString &a, const QString &b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return out;
}

Json CircleEndpoints::memberRecord(std::int64_t id, const QString &uid) const
{
    // An id without an account still gets a record, with an empty nickname, so a search by
    // nickname leaves it out.
    const std::optional<AccountEndpoints::Account> account = AccountEndpoints::of(m_dev).account(uid);
    return Json{{"userId", userIdJson(uid)},
                {"nickname", account ? account->nickname : QString()},
                {"circlePlace", placeOf(id, uid)},
                {"userAvatarFileName", ""},
                {"isBan", isBanned(id, uid) ? 1 : 0}};
}

DevService::Reply CircleEndpoints::managedPosts(std::int64_t id, const Json &params, const QString &uid) const
{
    const auto window = devservice_page::pageOf(params, {.defaultSize = 20});
    if (!window)
        return notes_params::notesBadPage();
    // Only the text "0" asks for the removed posts; any other value, or none, gives the posts
    // still shown.
    const bool removed = notes_params::notesParam(params, "searchType") == QLatin1String("0");
    const QString keyword = notes_params::notesParam(params, "keyword");
    const QSet<std::int64_t> removedIds = m_removedPosts.value(id);
    QList<Json> posts;
    for (const Json &post : NotesEndpoints::of(m_dev).circlePosts(id, uid)) {
        // One comparison serves both lists: with removed false it keeps posts outside removedIds,
        // with removed true those inside. circleView has to run before the sort, which reads the
        // isTop it sets.
        if (removedIds.contains(integerOr0(post, "id")) == removed && textMatches(post, keyword))
            posts << circleView(post);
    }
    // Pinned posts first, then the later createTime, then the higher id. Times are compared as
    // text, so the order is right only for a format in which later times also sort later as text.
    std::stable_sort(posts.begin(), posts.end(), [](const Json &a, const Json &b) {
        const bool ta = integerOr0(a, "isTop") == 1;
        const bool tb = integerOr0(b, "isTop") == 1;
        if (ta != tb)
            return ta;
        const QString ca = json_util::text(a, "createTime");
        const QString cb = json_util::text(b, "createTime");
        return ca != cb ? ca > cb : integerOr0(a, "id") > integerOr0(b, "id");
    });
    // count is taken before the page is cut, so it is the number of all matches and not of the
    // posts sent.
    return notes_params::notesOk(Json{{"count", posts.size()},
                                      {"pageNo", window->no},
                                      {"pageSize", window->size},
                                      {"extend", nullptr},
                                      {"lists", window->of(posts)}});
}

DevService::Reply CircleEndpoints::togglePost(std::int64_t id, const Json &params, bool pin)
{
    const std::optional<std::int64_t> postId = notes_params::notesInteger(params, "postId");
    // Without a readable postId the list stays empty, so the search below never runs its lambda
    // and *postId is not read while unset.
    QList<Json> posts = postId ? NotesEndpoints::of(m_dev).circlePosts(id, QString()) : QList<Json>();
    const auto post = std::find_if(posts.cbegin(), posts.cend(),
                                   [&](const Json &p) { return integerOr0(p, "id") == *postId; });
    if (post == posts.cend())
        return refused(QStringLiteral("该帖子不在此圈子"));
    if (pin) {
        // Flips the state a reader sees, not just the stored entry: a post that comes with isTop 1
        // and has no entry yet is unpinned by the first call. The right side is evaluated before
        // operator[] adds an entry, as C++17 orders it; a fresh false entry would otherwise hide
        // the post's own isTop.
        m_pins[*postId] = integerOr0(circleView(*post), "isTop") != 1;
    } else {
        QSet<std::int64_t> &removed = m_removedPosts[id];
        // remove reports whether the id was there, so one call both restores a removed post and
        // tells when to remove it instead.
        if (!removed.remove(*postId))
            removed.insert(*postId);
    }
    return notes_params::notesOk(nullptr);
}

DevService::Reply CircleEndpoints::editCircle(const Json &params, const QString &uid)
{
    const std::optional<std::int64_t> id = notes_params::notesInteger(params, "id");
    Json *circle = id ? findMutable(*id) : nullptr;
    if (!circle)
        return refused(QStringLiteral("该圈子不存在"));
    const int place = placeOf(*id, uid);
    // notice comes first because it is the leader's alone, while the text fields below are open to
    // sub-leaders too. One request changes one field: with both notice and profile in it, only
    // notice is stored.
    if (params.contains("notice")) {
        if (place != 1)
            return refused(QStringLiteral("只有圈主可以修改公告"));
        (*circle)["notice"] = params.at("notice");
        return notes_params::notesOk(nullptr);
    }
    for (const char *field : kTextFields) {
        if (!params.contains(field))
            continue;
        if (place == 0)
            return refused(QStringLiteral("没有管理权限"));
        (*circle)[field] = params.at(field);
        return notes_params::notesOk(nullptr);
    }
    return refused(QStringLiteral("没有可修改的内容"));
}

DevService::Reply CircleEndpoints::members(std::int64_t id, const Json &params) const
{
    const auto window = devservice_page::pageOf(params, {.defaultSize = 20});
    if (!window)
        return notes_params::notesBadPage();
    const std::int64_t pageNo = window->no;
    const std::int64_t pageSize = window->size;
    const QString nickname = notes_params::notesParam(params, "nickname");
    QList<Json> all;
    for (const QString &uid : memberIds(id)) {
        Json record = memberRecord(id, uid);
        if (nickname.isEmpty() || json_util::text(record, "nickname").contains(nickname))
            all << std::move(record);
    }
    const std::int64_t total = all.size();
    // Rounds up: 41 members at 20 a page give (41 + 19) / 20 = 3 pages, and no members give 0. The
    // window's size must be at least 1, or this divides by zero.
    const std::int64_t pages = (total + pageSize - 1) / pageSize;
    const std::int64_t first = window->first();
    const Json list = window->of(all);
    // The rows on this page, which can be fewer than pageSize. Page 3 of 41 members at 20 has
    // first 40 and size 1, so startRow and endRow are both 41; a page past the end has size 0 and
    // both rows 0.
    const std::int64_t size = std::int64_t(list.size());
    Json nums = Json::array();
    // The page numbers always start at 1 and stop at 8, wherever the current page is;
    // navigateLastPage below has to keep the same limit.
    for (std::int64_t n = 1; n <= pages && n <= 8; ++n)
        nums.push_back(n);
    return notes_params::notesOk(Json{{"total", total},
                                      {"list", std::move(list)},
                                      {"pageNum", pageNo},
                                      {"pageSize", pageSize},
                                      {"size", size},
                                      {"startRow", size ? first + 1 : 0},
                                      {"endRow", size ? first + size : 0},
                                      {"pages", pages},
                                      {"prePage", pageNo > 1 ? pageNo - 1 : 0},
                                      {"nextPage", pageNo < pages ? pageNo + 1 : 0},
                                      {"isFirstPage", pageNo == 1},
                                      {"isLastPage", pageNo >= pages},
                                      {"hasPreviousPage", pageNo > 1},
                                      {"hasNextPage", pageNo < pages},
                                      {"navigatePages", 8},
                                      {"navigatepageNums", std::move(nums)},
                                      {"navigateFirstPage", pages ? 1 : 0},
                                      {"navigateLastPage", std::min<std::int64_t>(pages, 8)}});
}

DevService::Reply CircleEndpoints::setSubLeaders(std::int64_t id, const Json &params, const QString &uid)
{
    if (placeOf(id, uid) != 1)
        return refused(QStringLiteral("只有圈主可以设置小圈主"));
    const std::optional<std::int64_t> type = notes_params::notesInteger(params, "type");
    // An empty optional differs from both numbers, so a missing type is refused here and *type can
    // be read below.
    if (type != 1 && type != 2)
        return refused(QStringLiteral("操作类型错误"));
    QStringList ids;
    for (const QString &part : notes_params::notesParam(params, "userIds").split(QLatin1Char(','))) {
        if (!part.trimmed().isEmpty())
            ids << part.trimmed();
    }
    if (ids.isEmpty())
        return refused(QStringLiteral("请选择用户"));
    const QStringList members = memberIds(id);
    // All targets are checked before the first change, so one bad id refuses the whole request and
    // leaves the circle as it was. Membership is asked for an appointment only.
    for (const QString &target : std::as_const(ids)) {
        if (placeOf(id, target) == 1)
            return refused(QStringLiteral("不能对圈主操作"));
        if (*type == 1 && !members.contains(target))
            return refused(QStringLiteral("该用户不是圈子成员"));
    }
    // The reference needs a circle to be there; placeOf gave 1 above, which it does only for a
    // circle it found.
    Json &circle = *findMutable(id);
    Json subs = circle.contains("subLeaderIds") && circle.at("subLeaderIds").is_array()
                    ? circle.at("subLeaderIds")
                    : Json::array();
    for (const QString &target : std::as_const(ids)) {
        const std::string key = target.toStdString();
        const auto at = std::find(subs.begin(), subs.end(), Json(key));
        // An id that is already in the wanted state is skipped. With "5,5" and type 1 the second 5
        // is found in subs, so it is added once, and someone appointed earlier keeps the first
        // day.
        if (*type == 1 && at == subs.end()) {
            subs.push_back(key);
            m_appointedDay[id][target] = today();
        } else if (*type == 2 && at != subs.end()) {
            subs.erase(at);
            m_appointedDay[id].remove(target);
        }
    }
    circle["subLeaderIds"] = subs;
    return notes_params::notesOk(nullptr);
}

std::optional<DevService::Reply> CircleEndpoints::adminRoute(const DevService::Request &request)
{
    const QString &path = request.path;
    // The edit path names its circle by id, not circleId, so it leaves before the common lookup
    // below and editCircle finds the circle and checks the place itself.
    const bool edit = path == kEditPath;
    if (!edit && path != kMasterInfoPath && path != kManagedPostsPath && path != kSetTopPath &&
        path != kSetRemovePath && path != kModifyAvatarPath && path != kMembersPath && path != kBanPath &&
        path != kSetSubLeadersPath && path != kSubLeadersPath)
        return std::nullopt;
    const Json params = request.params();
    // The resubmission of a circle under review shares the edit path; it is not administration.
    if (edit && params.contains("name"))
        return std::nullopt;
    const QString uid = caller(request);
    if (uid.isEmpty())
        return refused(QStringLiteral("请先登录"));
    if (edit)
        return editCircle(params, uid);
    const std::optional<std::int64_t> id = notes_params::notesInteger(params, "circleId");
    if (!id || !find(*id))
        return refused(QStringLiteral("该圈子不存在"));
    const int place = placeOf(*id, uid);
    if (path == kMasterInfoPath) {
        // Has to stand before the general refusal below: someone with no place here gets a success
        // with null data, not an error.
        if (place == 0)
            return notes_params::notesOk(nullptr);
        Json record = memberRecord(*id, uid);
        // An appointment on day 100 gives 3 on day 103. Without an entry in m_appointedDay the
        // default is today, which gives 0, and max keeps the result from going below 0.
        return notes_params::notesOk(
            Json{{"manageTime", std::max<qint64>(0, today() - m_appointedDay.value(*id).value(uid, today()))},
                 {"nickname", record["nickname"]},
                 {"type", place},
                 {"userAvatarFileName", record["userAvatarFileName"]},
                 {"userId", record["userId"]}});
    }
    // From here on the place is 1 or 2, which the branches below take for granted.
    if (place == 0)
        return refused(QStringLiteral("没有管理权限"));
    if (path == kManagedPostsPath)
        return managedPosts(*id, params, uid);
    if (path == kSetTopPath || path == kSetRemovePath)
        return togglePost(*id, params, path == kSetTopPath);
    if (path == kMembersPath)
        return members(*id, params);
    if (path == kSubLeadersPath) {
        Json list = Json::array();
        for (const QString &member : memberIds(*id)) {
            // The sub-leaders alone: the page counts them against its "/5".
            if (placeOf(*id, member) == 2)
                list.push_back(memberRecord(*id, member));
        }
        return notes_params::notesOk(list);
    }
    if (path == kBanPath) {
        const QString target = notes_params::notesParam(params, "userId");
        if (target.isEmpty() || !memberIds(*id).contains(target))
            return refused(QStringLiteral("该用户不是圈子成员"));
        // A sub-leader may ban followers and other sub-leaders, but not the leader.
        if (place == 2 && placeOf(*id, target) == 1)
            return refused(QStringLiteral("不能对圈主操作"));
        QSet<QString> &bans = m_bans[*id];
        if (!bans.remove(target))
            bans.insert(target);
        return notes_params::notesOk(nullptr);
    }
    // What is left, the avatar and the choice of sub-leaders, is for the leader alone.
    if (place != 1)
        return refused(QStringLiteral("只有圈主可以操作"));
    if (path == kModifyAvatarPath) {
        const QString avatar = notes_params::notesParam(params, "avatar");
        if (avatar.isEmpty())
            return refused(QStringLiteral("请上传头像"));
        (*findMutable(*id))["img"] = avatar.toStdString();
        return notes_params::notesOk(nullptr);
    }
    // Reached by elimination, without a test of the path: a path added to the list at the top
    // needs its own branch before this, or it would end up here.
    return setSubLeaders(*id, params, uid);
}
