/*
 * Keeps a list of posts per user in memory and answers one path that replaces a user's list and
 * one that reads it back through optional filters. The seeding path goes through setPosts, the
 * same entry in-process callers have, so both fill the one hash that the listing reads.
 */
#include "devservice/post_endpoints.h"

namespace {

const QLatin1String kMyListPath("io-note/api/post/getMyList");
const QLatin1String kSeedPostsPath("devservice/posts");

// A parameter as text whether it came as a number or a text.
QString postParam(const Json &params, const char *key)
{
    return json_util::idText(params, key);
}

} // namespace

PostEndpoints &PostEndpoints::of(DevService &dev)
{
    // The instance is a child object of its DevService, so this lookup finds it on later calls and
    // Qt deletes it together with the service.
    auto *existing = dev.findChild<PostEndpoints *>(QString(), Qt::FindDirectChildrenOnly);
    return existing ? *existing : *new PostEndpoints(dev);
}

PostEndpoints::PostEndpoints(DevService &dev) : QObject(&dev), m_dev(dev) {}

std::optional<DevService::Reply> PostEndpoints::handle(const DevService::Request &request)
{
    const QString &path = request.path;
    if (path == kMyListPath) {
        const Json params = request.params();
        const QString userId = postParam(params, "userId");
        const QString postType = postParam(params, "postType");
        const QString keyword = postParam(params, "keyword");
        Json list = Json::array();
        // An unknown user gives an empty list here, so the answer is still 10000 with no posts.
        for (const Json &post : m_posts.value(userId)) {
            if (!postType.isEmpty() && post.contains("postType") && postParam(post, "postType") != postType)
                continue;
            if (!keyword.isEmpty() && !json_util::text(post, "content").contains(keyword))
                continue;
            list.push_back(post);
        }
        return m_dev.envelopeReply(10000, list);
    }
    if (path == kSeedPostsPath) {
        const Json params = request.params();
        const QString userId = postParam(params, "userId");
        const auto posts = params.find("posts");
        if (userId.isEmpty() || posts == params.end() || !posts->is_array())
            return DevService::plainReply(10001, nullptr,
                                          QStringLiteral("userId and a list of posts are needed"));
        // Posts are collected first and stored after the last one has passed, so a single
        // non-object leaves the user's earlier list untouched. An empty array passes and clears
        // the list.
        QList<Json> seeded;
        for (const Json &post : *posts) {
            if (!post.is_object())
                return DevService::plainReply(10001, nullptr, QStringLiteral("every post is a JSON object"));
            seeded << post;
        }
        setPosts(userId, seeded);
        return DevService::plainReply(10000, Json{{"seeded", seeded.size()}}, QString());
    }
    return std::nullopt;
}
