/*
 * Answers the circle routes out of memory: seeding, lists, detail, posts, follows and daily
 * sign-in. A request enters through handle, which matches its path, resolves the caller where one
 * matters, and returns a reply, or an empty optional for a path that is not handled. Circles are
 * kept as seeded, while followers and sign-in streaks live in maps keyed by circle id; the counts
 * and flags that depend on them are worked out on a copy when a reply is built. Seeding has to
 * come first, since following, signing in and details refuse a circle that is not in the list.
 */
#include "devservice/circle_endpoints.h"

#include <QDateTime>

#include <algorithm>

#include "devservice/account_endpoints.h"
#include "devservice/notes_endpoints.h"
#include "devservice/notes_params.h"
#include "devservice/page_window.h"

namespace {

const QLatin1String kCircleSeedPath("devservice/circles");
const QLatin1String kCircleIndexPath("io-note/api/circle/index");
const QLatin1String kCircleIndexSignedOutPath("io-note/api/circle/noLogin/index");
const QLatin1String kCircleMinePath("io-note/api/circle/subscribe/list");
const QLatin1String kCircleSubscribePath("io-note/api/circle/subscribe");
const QLatin1String kCircleDetailPath("io-note/api/circle/detail");
const QLatin1String kCirclePostsPath("io-note/api/post/getCirclePageList");
const QLatin1String kCircleSignInPath("io-note/api/circle/signIn");
const QLatin1String kCircleSignInSeedPath("devservice/circles/signin");
constexpr std::int64_t kCircleSignInGain = 5;
constexpr std::int64_t kCircleLevelSpan = 100;

// Json's at() throws when the key is missing, so a circle needs an integer "id" before it gets
// into m_circles. The seeding route checks this; in-process callers of setCircles and putCircle
// must keep to it themselves.
std::int64_t circleId(const Json &circle)
{
    return circle.at("id").get<std::int64_t>();
}

// A missing or null status counts as approved, so plainly seeded circles are listed. Otherwise it
// must be the integer 1: both 0 and the text "1" keep a circle out.
bool circleApproved(const Json &circle)
{
    const auto status = circle.find("auditStatus");
    return status == circle.end() || status->is_null() || (status->is_number_integer() && *status == 1);
}

// Reads 0 for a missing field or one that is not an integer, so a post without "likeTotal" sorts
// as having no likes.
std::int64_t circleInteger(const Json &record, const char *key)
{
    const auto it = record.find(key);
    return it != record.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

// Later first: the later create time (texts of one format sort as times), then the higher id.
bool circlePostNewer(const Json &a, const Json &b)
{
    const QString ta = json_util::text(a, "createTime");
    const QString tb = json_util::text(b, "createTime");
    if (ta != tb)
        return ta > tb;
    return circleInteger(a, "id") > circleInteger(b, "id");
}

} // namespace

CircleEndpoints &CircleEndpoints::of(DevService &dev)
{
    // The constructor makes the service the QObject parent, so the instance created on the first
    // call is found here on later ones and is destroyed along with the service.
    auto *existing = dev.findChild<CircleEndpoints *>(QString(), Qt::FindDirectChildrenOnly);
    return existing ? *existing : *new CircleEndpoints(dev);
}

CircleEndpoints::CircleEndpoints(DevService &dev) : QObject(&dev), m_dev(dev) {}

// Followers are stored by circle, so this scans every entry. A circle whose last follower left may
// still have an empty set, which simply does not match.
QSet<std::int64_t> CircleEndpoints::followedBy(const QString &uid) const
{
    QSet<std::int64_t> ids;
    for (auto it = m_followers.cbegin(); it != m_followers.cend(); ++it) {
        if (it.value().contains(uid))
            ids.insert(it.key());
    }
    return ids;
}

QString CircleEndpoints::caller(const DevService::Request &request) const
{
    return AccountEndpoints::of(m_dev).signedInCaller(request);
}

Json CircleEndpoints::view(const Json &circle) const
{
    Json shown = circle;
    const auto seeded = circle.find("subscribes");
    // The seeded number is a base that is never written back: 12 seeded and 3 followers show as 15
    // on every call, without adding up over time.
    const std::int64_t base =
        seeded != circle.end() && seeded->is_number_integer() ? seeded->get<std::int64_t>() : 0;
    shown["subscribes"] = base + m_followers.value(circleId(circle)).size();
    return shown;
}

QList<Json> CircleEndpoints::approvedCircles() const
{
    QList<Json> out;
    for (const Json &circle : m_circles) {
        if (circleApproved(circle))
            out << view(circle);
    }
    return out;
}

// Replacing in place keeps the circle's position, and so the listing order. Followers and streaks
// are keyed by id and carry over to the new record.
void CircleEndpoints::putCircle(const Json &circle)
{
    for (Json &existing : m_circles) {
        if (circleId(existing) == circleId(circle)) {
            existing = circle;
            return;
        }
    }
    m_circles << circle;
}

void CircleEndpoints::setCircles(const QList<Json> &circles)
{
    m_circles = circles;
    // Followers are carried over by id into a fresh map, so seeding the same circle again does not
    // lose its follows.
    QHash<std::int64_t, QSet<QString>> kept;
    for (const Json &circle : std::as_const(m_circles)) {
        if (m_followers.contains(circleId(circle)))
            kept.insert(circleId(circle), m_followers.value(circleId(circle)));
    }
    m_followers = kept;
    // Appointment days are rebuilt from the new records: each seeded leader and each sub-leader
    // given as a string starts from today, whatever was recorded before.
    m_appointedDay.clear();
    for (const Json &circle : std::as_const(m_circles)) {
        const QString leader = json_util::idText(circle, "circleMasterId");
        if (!leader.isEmpty())
            m_appointedDay[circleId(circle)][leader] = today();
        if (const auto subs = circle.find("subLeaderIds"); subs != circle.end() && subs->is_array()) {
            for (const Json &s : *subs) {
                if (s.is_string())
                    m_appointedDay[circleId(circle)][QString::fromStdString(s.get<std::string>())] = today();
            }
        }
    }
}

bool CircleEndpoints::toggleFollow(std::int64_t id, const QString &uid)
{
    const bool known = std::any_of(m_circles.cbegin(), m_circles.cend(),
                                   [&](const Json &circle) { return circleId(circle) == id; });
    // This check has to precede m_followers[id], because operator[] would create an entry for an
    // unknown circle.
    if (!known)
        return false;
    QSet<QString> &followers = m_followers[id];
    // remove() returns false when the uid was not in the set, which is the case where the toggle
    // has to add it.
    if (!followers.remove(uid))
        followers.insert(uid);
    return true;
}

DevService::Reply CircleEndpoints::seed(const DevService::Request &request)
{
    const Json params = request.params();
    const auto list = params.find("circles");
    if (list == params.end() || !list->is_array())
        return notes_params::notesRefused(kRefusedStatus, QStringLiteral("a list of circles is needed"));
    // The whole list is checked before setCircles runs, so one bad item refuses the request and
    // leaves the current circles as they were.
    QList<Json> circles;
    for (const Json &item : *list) {
        if (!item.is_object() || !item.contains("id") || !item.at("id").is_number_integer())
            return notes_params::notesRefused(kRefusedStatus,
                                              QStringLiteral("every circle is an object with an integer id"));
        circles << item;
    }
    setCircles(circles);
    return notes_params::notesOk(Json{{"seeded", circles.size()}});
}

// Integer division turns milliseconds into a day number: 86,399,999 is still day 0 and 86,400,000
// is day 1. Without an injected clock the system time is used.
qint64 CircleEndpoints::today() const
{
    const qint64 ms = m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
    return ms / (24LL * 3600 * 1000);
}

// The pointer leads into m_circles, so use it before anything changes that list. An unknown id
// gives nullptr.
const Json *CircleEndpoints::find(std::int64_t id) const
{
    for (const Json &circle : m_circles) {
        if (circleId(circle) == id)
            return &circle;
    }
    return nullptr;
}

void CircleEndpoints::setSignInReply(std::int64_t id, const QString &uid, const Json &reply)
{
    if (reply.is_null())
        m_signInReplies[id].remove(uid);
    else
        m_signInReplies[id].insert(uid, reply);
}

Json CircleEndpoints::detail(const Json &circle, const QString &uid) const
{
    Json shown = view(circle);
    const std::int64_t id = circleId(circle);
    // Both keys are dropped before the role is worked out, so a "circlePlace" that came with the
    // seed cannot reach a caller who has no role.
    shown.erase("subLeaderIds");
    shown.erase("circlePlace");
    // An empty uid means there is no signed-in caller; the flags are then false and no role is
    // looked up.
    shown["isSubscribe"] = !uid.isEmpty() && m_followers.value(id).contains(uid);
    const QHash<QString, Streak> streaks = m_streaks.value(id);
    shown["isSign"] = !uid.isEmpty() && streaks.contains(uid) && streaks.value(uid).lastDay == today();
    if (!uid.isEmpty()) {
        bool subLeader = false;
        if (const auto subs = circle.find("subLeaderIds"); subs != circle.end() && subs->is_array())
            subLeader = std::any_of(subs->begin(), subs->end(),
                                    [&](const Json &s) { return s.is_string() && s == uid.toStdString(); });
        // The leader is tested first, so a user who is also listed among the sub-leaders shows as
        // "1".
        if (json_util::idText(circle, "circleMasterId") == uid)
            shown["circlePlace"] = "1";
        else if (subLeader)
            shown["circlePlace"] = "2";
    }
    // Each user has one streak per circle and so counts once a day: a seeded 7 with two sign-ins
    // today gives 9.
    std::int64_t active = circleInteger(circle, "todayActive");
    for (const Streak &streak : streaks)
        active += streak.lastDay == today() ? 1 : 0;
    shown["todayActive"] = active;
    return shown;
}

DevService::Reply CircleEndpoints::postPage(const Json &params, const QString &uid) const
{
    using notes_params::notesInteger;
    const auto window = devservice_page::pageOf(params, {.defaultSize = 20});
    if (!window)
        return notes_params::notesBadPage();
    const std::optional<std::int64_t> id = notesInteger(params, "circleId");
    QList<Json> posts;
    // Without a usable circle id the list stays empty and the reply is still a success, with a
    // count of 0.
    if (id) {
        const QSet<std::int64_t> removed = m_removedPosts.value(*id);
        for (const Json &post : NotesEndpoints::of(m_dev).circlePosts(*id, uid)) {
            // circleView applies the current pin before the sorting below, so a toggled pin
            // affects the order as well as the record. Removed posts are dropped here, ahead of
            // counting and paging.
            if (!removed.contains(circleInteger(post, "id")))
                posts << circleView(post);
        }
    }
    const QString searchType = notes_params::notesParam(params, "searchType");
    if (searchType == QLatin1String("1")) {
        std::stable_sort(posts.begin(), posts.end(), [](const Json &a, const Json &b) {
            const std::int64_t la = circleInteger(a, "likeTotal");
            const std::int64_t lb = circleInteger(b, "likeTotal");
            // Equal like counts fall back to the newer post, which keeps the order steady from
            // page to page.
            return la != lb ? la > lb : circlePostNewer(a, b);
        });
    } else if (searchType == QLatin1String("2")) {
        std::stable_sort(posts.begin(), posts.end(), circlePostNewer);
    } else {
        std::stable_sort(posts.begin(), posts.end(), [](const Json &a, const Json &b) {
            const bool ta = circleInteger(a, "isTop") == 1;
            const bool tb = circleInteger(b, "isTop") == 1;
            return ta != tb ? ta : circlePostNewer(a, b);
        });
    }
    // "count" covers all the posts left after filtering, while "lists" holds just the requested
    // window of the sorted list.
    return notes_params::notesOk(Json{{"count", posts.size()},
                                      {"pageNo", window->no},
                                      {"pageSize", window->size},
                                      {"extend", nullptr},
                                      {"lists", window->of(posts)}});
}

DevService::Reply CircleEndpoints::signIn(std::int64_t id, const QString &uid)
{
    if (!find(id))
        return notes_params::notesRefused(kRefusedStatus, QStringLiteral("该圈子不存在"));
    // Both refusals come before m_streaks is indexed, so a refused sign-in leaves no streak entry
    // behind.
    if (!m_followers.value(id).contains(uid))
        return notes_params::notesRefused(kRefusedStatus, QStringLiteral("请先关注圈子"));
    Streak &streak = m_streaks[id][uid];
    const qint64 day = today();
    std::int64_t gained = 0;
    // A new entry has lastDay 0, which equals today when a test clock stands at day 0; days == 0
    // marks it as unused, so the first sign-in still counts.
    if (streak.lastDay != day || streak.days == 0) {
        // With a last sign-in on day 10 and 3 days in a row, signing in on day 11 makes it 4,
        // while day 13 starts again at 1.
        streak.days = streak.days > 0 && streak.lastDay == day - 1 ? streak.days + 1 : 1;
        streak.lastDay = day;
        gained = kCircleSignInGain;
        streak.value += gained;
    }
    // The set reply is looked up after the streak is updated, so it changes the answer but not the
    // recorded sign-in that detail reads.
    const QHash<QString, Json> replies = m_signInReplies.value(id);
    if (replies.contains(uid))
        return notes_params::notesOk(replies.value(uid));
    // Levels start at 1: a value of 95 is level 1 with the next threshold at 100, and 100 is
    // already level 2 with the next at 200.
    const std::int64_t level = streak.value / kCircleLevelSpan + 1;
    return notes_params::notesOk(Json{{"value", streak.value},
                                      {"nextValue", level * kCircleLevelSpan},
                                      {"level", level},
                                      {"nextLevel", level + 1},
                                      {"getValue", gained},
                                      {"signDay", streak.days}});
}

DevService::Reply CircleEndpoints::seedSignInReply(const DevService::Request &request)
{
    const Json params = request.params();
    const std::optional<std::int64_t> id = notes_params::notesInteger(params, "circleId");
    const QString uid = notes_params::notesParam(params, "uid");
    // The key's presence is tested, not its value, because an explicit null is the valid request
    // to drop a set reply.
    if (!id || uid.isEmpty() || !params.contains("reply"))
        return notes_params::notesRefused(kRefusedStatus,
                                          QStringLiteral("circleId, uid and reply are needed"));
    setSignInReply(*id, uid, params.at("reply"));
    return notes_params::notesOk(nullptr);
}

std::optional<DevService::Reply> CircleEndpoints::handle(const DevService::Request &request)
{
    const QString &path = request.path;
    if (path == kCircleSeedPath)
        return seed(request);
    if (path == kCircleSignInSeedPath)
        return seedSignInReply(request);
    if (path == kCirclePostsPath)
        return postPage(request.params(), caller(request));
    // adminRoute and groupRoute return an empty optional for paths that are not theirs, which lets
    // the checks below go on.
    if (auto admin = adminRoute(request))
        return admin;
    if (auto groups = groupRoute(request))
        return groups;
    // No sign-in is demanded here; a signed-out caller gets the detail with an empty uid.
    if (path == kCircleDetailPath) {
        const std::optional<std::int64_t> id = notes_params::notesInteger(request.params(), "circleId");
        const Json *circle = id ? find(*id) : nullptr;
        if (!circle)
            return notes_params::notesRefused(kRefusedStatus, QStringLiteral("该圈子不存在"));
        return notes_params::notesOk(detail(*circle, caller(request)));
    }
    if (path == kCircleIndexPath || path == kCircleIndexSignedOutPath) {
        Json list = Json::array();
        for (const Json &circle : std::as_const(m_circles)) {
            if (circleApproved(circle))
                list.push_back(view(circle));
        }
        return notes_params::notesOk(list);
    }
    // Other paths must leave before the sign-in check, or a signed-out request meant for another
    // handler would be refused here. The three remaining routes all need a caller.
    if (path != kCircleMinePath && path != kCircleSubscribePath && path != kCircleSignInPath)
        return std::nullopt;
    const QString uid = caller(request);
    if (uid.isEmpty())
        return notes_params::notesRefused(kRefusedStatus, QStringLiteral("请先登录"));
    if (path == kCircleMinePath) {
        Json list = Json::array();
        for (const Json &circle : std::as_const(m_circles)) {
            if (m_followers.value(circleId(circle)).contains(uid))
                list.push_back(view(circle));
        }
        return notes_params::notesOk(list);
    }
    const std::optional<std::int64_t> id = notes_params::notesInteger(request.params(), "circleId");
    if (path == kCircleSignInPath)
        return id ? signIn(*id, uid)
                  : notes_params::notesRefused(kRefusedStatus, QStringLiteral("该圈子不存在"));
    // The id is tested first because toggleFollow dereferences it; a false result means that the
    // circle is not in the list.
    if (!id || !toggleFollow(*id, uid))
        return notes_params::notesRefused(kRefusedStatus, QStringLiteral("该圈子不存在"));
    return notes_params::notesOk(nullptr);
}
