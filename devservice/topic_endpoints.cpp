/*
 * Serves two topic lists, one per kind, filtered by parent, level and name. handle() takes the
 * requests: the seed path replaces a kind's list through setTopics(), and the two read paths
 * return the topics that pass the filters. A kind that was not seeded gives an empty array.
 */
#include "devservice/topic_endpoints.h"

#include "devservice/notes_params.h"

namespace {

const QLatin1String kTopicNotesPath("io-note/api/topic/getTopicList");
const QLatin1String kTopicCirclePath("io-note/api/circle/topic/list");
const QLatin1String kTopicSeedPath("devservice/topics");

} // namespace

TopicEndpoints &TopicEndpoints::of(DevService &dev)
{
    // The constructor parents the object to dev, so the next call finds it here.
    auto *existing = dev.findChild<TopicEndpoints *>(QString(), Qt::FindDirectChildrenOnly);
    return existing ? *existing : *new TopicEndpoints(dev);
}

TopicEndpoints::TopicEndpoints(DevService &dev) : QObject(&dev) {}

std::optional<DevService::Reply> TopicEndpoints::handle(const DevService::Request &request)
{
    using notes_params::notesParam;
    const QString &path = request.path;
    if (path != kTopicNotesPath && path != kTopicCirclePath && path != kTopicSeedPath)
        return std::nullopt;
    const Json params = request.params();
    if (path == kTopicSeedPath) {
        const auto list = params.find("topics");
        const auto kind = notes_params::notesInteger(params, "kind");
        if (!kind || list == params.end() || !list->is_array())
            return notes_params::notesRefused(10001,
                                              QStringLiteral("a kind and a list of topics are needed"));
        QList<Json> topics;
        for (const Json &item : *list)
            topics << item;
        // setTopics() files any kind other than 1 under 2.
        setTopics(int(*kind), std::move(topics));
        return notes_params::notesOk(Json{{"seeded", list->size()}});
    }
    const QString parentId = notesParam(params, "parentId");
    const QString level = notesParam(params, "level");
    const QString name = notesParam(params, "name");
    // Asked with nothing, the service lists the top of the tree.
    const QString wantedLevel =
        parentId.isEmpty() && level.isEmpty() && name.isEmpty() ? QStringLiteral("1") : level;
    Json out = Json::array();
    for (const Json &topic : m_topics.value(path == kTopicNotesPath ? 1 : 2)) {
        // A topic without a level but with parentId 5 counts as level 2, so the level filter works
        // on it as well.
        const QString topicLevel =
            topic.contains("level")
                ? notesParam(topic, "level")
                : (notesParam(topic, "parentId").isEmpty() ? QStringLiteral("1") : QStringLiteral("2"));
        // An empty filter lets every topic through. With only a name given, wantedLevel stays
        // empty and matches from all levels are kept.
        if ((!parentId.isEmpty() && notesParam(topic, "parentId") != parentId) ||
            (!wantedLevel.isEmpty() && topicLevel != wantedLevel) ||
            (!name.isEmpty() && !json_util::text(topic, "name").contains(name)))
            continue;
        out.push_back(topic);
    }
    return notes_params::notesOk(out);
}
