/*
 * Answers the requests for dramas, episodes, likes, collects and watch records from state held in
 * memory. handle() is the entry: it takes the control paths first, then strips the common prefix,
 * offers the rest to commentRoute and at last matches its own routes. seed() fills m_dramas and
 * m_episodes, which dramaPage and episodes() read, so nothing is listed before it has run.
 * toggle() flips users in the like and collect sets, and episodes() adds the set sizes to the
 * seeded counts when it builds a reply.
 */
#include "devservice/short_play_endpoints.h"

#include "devservice/account_endpoints.h"
#include "devservice/notes_params.h"
#include "devservice/page_window.h"

namespace {

using notes_params::notesInteger;
using notes_params::notesOk;
using notes_params::notesParam;
using notes_params::notesRefused;
using notes_params::notesTotal;

const QLatin1String kShortPrefix("io-note/api/shortplay/");
const QLatin1String kShortSeedPath("devservice/shortplay");
const QLatin1String kShortRemovePath("devservice/shortplay/remove");
const QLatin1String kShortWatchPath("devservice/shortplay/watch");

// Likes are stored and counted under this key, so both sides must build it here.
QString episodeKey(const QString &shortId, const QString &episodesId)
{
    return shortId + QLatin1Char('/') + episodesId;
}

// A count as the episode list sends it: the decimal text of the stored integer plus the toggles.
Json countText(const Json &record, const char *key, qsizetype toggles = 0)
{
    return QString::number(notesTotal(record, key, toggles));
}

} // namespace

ShortPlayEndpoints &ShortPlayEndpoints::of(DevService &dev)
{
    // The constructor makes the object a child of dev, which is how the next call finds it and why
    // it is deleted together with dev.
    auto *existing = dev.findChild<ShortPlayEndpoints *>(QString(), Qt::FindDirectChildrenOnly);
    return existing ? *existing : *new ShortPlayEndpoints(dev);
}

ShortPlayEndpoints::ShortPlayEndpoints(DevService &dev) : QObject(&dev), m_dev(dev) {}

QString ShortPlayEndpoints::caller(const DevService::Request &request) const
{
    return AccountEndpoints::of(m_dev).signedInCaller(request);
}

std::optional<DevService::Reply> ShortPlayEndpoints::handle(const DevService::Request &request)
{
    const QString &path = request.path;
    const Json params = request.params();
    if (path == kShortSeedPath)
        return seed(params);
    if (path == kShortRemovePath) {
        Episode *e = findEpisode(notesParam(params, "shortId"), notesParam(params, "episodesId"));
        if (!e)
            return notesRefused(kUnknownStatus, QStringLiteral("no such episode"));
        // Only marks the episode: keeping the entry lets watch() tell a removed episode from an
        // unknown one, and a second removal still succeeds.
        e->removed = true;
        return notesOk(nullptr);
    }
    if (path == kShortWatchPath) {
        Json list = Json::array();
        for (const Json &record : m_watched.value(notesParam(params, "userId")))
            list.push_back(record);
        return notesOk(list);
    }
    if (path == QLatin1String("devservice/shortplay/comments"))
        return seedComments(params);
    if (!path.startsWith(kShortPrefix))
        return std::nullopt;
    const QString route = path.mid(kShortPrefix.size());
    const QString uid = caller(request);
    if (auto reply = commentRoute(route, params, uid))
        return reply;
    if (route == QLatin1String("episodes/list"))
        return episodes(params, uid);
    if (route == QLatin1String("un/list"))
        return dramaPage(params, m_dramas);
    // Names the routes that need a user, so an unlisted route still falls through to none instead
    // of a refusal. The two reads above come first because they work without one.
    if (uid.isEmpty() && (route == QLatin1String("list") || route == QLatin1String("collcet/List") ||
                          route == QLatin1String("save/watch/record") || route == QLatin1String("collcet") ||
                          route == QLatin1String("likes")))
        return notesRefused(kRefusedStatus, QStringLiteral("请先登录"));
    if (route == QLatin1String("list"))
        return dramaPage(params, m_dramas);
    if (route == QLatin1String("collcet/List")) {
        QList<Json> collected;
        for (const Json &drama : m_dramas) {
            // Walks the dramas rather than the collects, which keeps the seeded order and leaves
            // out collected ids that no drama has.
            if (m_collects.value(notesParam(drama, "id")).contains(uid))
                collected << drama;
        }
        return dramaPage(params, collected);
    }
    if (route == QLatin1String("save/watch/record"))
        return watch(params, uid);
    // operator[] creates the set on the first collect; the id is not compared with the seeded
    // dramas.
    if (route == QLatin1String("collcet"))
        return toggle(m_collects[notesParam(params, "shortId")], uid);
    if (route == QLatin1String("likes")) {
        // Any likeType but 2, a missing one included, is a like of the episode.
        if (notesInteger(params, "likeType") == 2)
            return toggle(m_commentLikes[notesParam(params, "commentId")], uid);
        return toggle(
            m_episodeLikes[episodeKey(notesParam(params, "shortId"), notesParam(params, "episodesId"))], uid);
    }
    return std::nullopt;
}

DevService::Reply ShortPlayEndpoints::seed(const Json &params)
{
    const auto dramas = params.find("dramas");
    const auto episodes = params.find("episodes");
    if (dramas == params.end() || !dramas->is_array() || (episodes != params.end() && !episodes->is_array()))
        return notesRefused(kRefusedStatus, QStringLiteral("a list of dramas (and of episodes) is needed"));
    // Both lists are built apart and assigned at the end, so a refused seed leaves the old data. A
    // request without episodes clears the stored ones; likes, collects, watch records and comments
    // are not touched.
    QList<Json> seededDramas;
    for (const Json &drama : *dramas) {
        if (!drama.is_object() || !json_util::strictInteger(drama, "id").present())
            return notesRefused(kRefusedStatus,
                                QStringLiteral("every drama is an object with an integer id"));
        seededDramas << drama;
    }
    QList<Episode> seededEpisodes;
    std::int64_t nextId = 1;
    if (episodes != params.end()) {
        for (const Json &item : *episodes) {
            if (!item.is_object() || notesParam(item, "shortId").isEmpty())
                return notesRefused(kRefusedStatus,
                                    QStringLiteral("every episode names its drama by shortId"));
            Episode e;
            e.record = item;
            if (!json_util::strictInteger(item, "id").present())
                e.record["id"] = nextId;
            // Episodes with no id, id 7 and no id get 1, 7 and 8, because nextId moves past the
            // ids seen so far.
            nextId = std::max(nextId, e.record["id"].get<std::int64_t>() + 1);
            e.shortId = notesParam(item, "shortId");
            e.episodesId = notesParam(item, "episodesId");
            // An episode with id 7 and no episodesId is then found under "7".
            if (e.episodesId.isEmpty())
                e.episodesId = QString::number(e.record["id"].get<std::int64_t>());
            // The record is what episodes() sends, while lookups use the fields; writing them back
            // keeps the two equal.
            e.record["shortId"] = e.shortId;
            e.record["episodesId"] = e.episodesId;
            seededEpisodes << e;
        }
    }
    m_dramas = seededDramas;
    m_episodes = seededEpisodes;
    return notesOk(Json{{"seeded", m_dramas.size() + m_episodes.size()}});
}

DevService::Reply ShortPlayEndpoints::dramaPage(const Json &params, const QList<Json> &dramas) const
{
    const QString keyword = notesParam(params, "keyword");
    QList<Json> matching;
    for (const Json &drama : dramas) {
        if (keyword.isEmpty() || notesParam(drama, "name").contains(keyword))
            matching << drama;
    }
    const auto window = devservice_page::pageOf(params);
    if (!window)
        return notes_params::notesBadPage();
    Json page = Json::object();
    // Counts the matches over the whole list, not just this page.
    page["count"] = matching.size();
    page["pageNo"] = window->no;
    page["pageSize"] = window->size;
    page["extend"] = nullptr;
    page["lists"] = window->of(matching);
    return notesOk(page);
}

DevService::Reply ShortPlayEndpoints::episodes(const Json &params, const QString &viewer) const
{
    const QString shortId = notesParam(params, "shortId");
    const bool collected = m_collects.value(shortId).contains(viewer);
    Json lists = Json::array();
    for (const Episode &e : m_episodes) {
        if (e.shortId != shortId || e.removed)
            continue;
        const QSet<QString> likers = m_episodeLikes.value(episodeKey(e.shortId, e.episodesId));
        // The totals go into a copy; written to the stored record, the likes would be added again
        // on every request. A seeded likeTotal of 10 with two likers is sent as "12".
        Json out = e.record;
        out["likeTotal"] = countText(e.record, "likeTotal", likers.size());
        out["commentTotal"] = countText(e.record, "commentTotal");
        out["collectTotal"] = countText(e.record, "collectTotal", m_collects.value(shortId).size());
        out["shareTotal"] = countText(e.record, "shareTotal");
        out["isLike"] = !viewer.isEmpty() && likers.contains(viewer);
        out["isCollect"] = !viewer.isEmpty() && collected;
        lists.push_back(out);
    }
    Json page = Json::object();
    page["count"] = lists.size();
    // The page values are only echoed, with 1 and 500 as defaults; the list is not cut by them.
    page["pageNo"] = notesInteger(params, "pageNo").value_or(1);
    page["pageSize"] = notesInteger(params, "pageSize").value_or(500);
    page["extend"] = nullptr;
    page["lists"] = lists;
    return notesOk(page);
}

// Returns a pointer into m_episodes, good until seed() replaces that list, or null. Removed
// episodes are found as well, so a caller that cares must look at the flag; of duplicates the
// first wins.
ShortPlayEndpoints::Episode *ShortPlayEndpoints::findEpisode(const QString &shortId,
                                                             const QString &episodesId)
{
    for (Episode &e : m_episodes) {
        if (e.shortId == shortId && e.episodesId == episodesId)
            return &e;
    }
    return nullptr;
}

DevService::Reply ShortPlayEndpoints::watch(const Json &params, const QString &uid)
{
    const QString shortId = notesParam(params, "shortId");
    const QString episodesId = notesParam(params, "episodesId");
    const Episode *e = findEpisode(shortId, episodesId);
    if (!e)
        return notesRefused(kUnknownStatus, QStringLiteral("剧集不存在"));
    if (e->removed)
        return notesRefused(kRemovedStatus, QStringLiteral("剧集已删除"));
    // Each call appends, so watching the same episode twice gives two records.
    m_watched[uid] << Json{{"shortId", shortId}, {"episodesId", episodesId}};
    return notesOk(nullptr);
}

DevService::Reply ShortPlayEndpoints::toggle(QSet<QString> &set, const QString &uid)
{
    // remove() reports whether the user was in the set; if not, they are added. Two calls in a row
    // restore the first state.
    if (!set.remove(uid))
        set.insert(uid);
    return notesOk(nullptr);
}
