/*
 * Serves a keyword-filtered, paged list out of article records held in memory, and replaces those
 * records on a seeding path. One child object of the service holds them, so they last until the
 * next seeding or the end of the DevService. For a foreign path handle returns nullopt and leaves
 * the request to its caller.
 */
#include "devservice/article_endpoints.h"

#include <algorithm>

#include "devservice/notes_params.h"
#include "devservice/page_window.h"

namespace {

const QLatin1String kArticleListPath("io-mall-front/api/front/article/hot/list");
const QLatin1String kArticleSeedPath("devservice/articles");

} // namespace

ArticleEndpoints &ArticleEndpoints::of(DevService &dev)
{
    // Found by type among the direct children; the constructor parents a new object to dev, so the
    // next call finds it and Qt deletes it with dev.
    auto *existing = dev.findChild<ArticleEndpoints *>(QString(), Qt::FindDirectChildrenOnly);
    return existing ? *existing : *new ArticleEndpoints(dev);
}

ArticleEndpoints::ArticleEndpoints(DevService &dev) : QObject(&dev) {}

std::optional<DevService::Reply> ArticleEndpoints::handle(const DevService::Request &request)
{
    using notes_params::notesParam;
    if (request.path != kArticleListPath && request.path != kArticleSeedPath)
        return std::nullopt;
    const Json params = request.params();
    if (request.path == kArticleSeedPath) {
        const auto list = params.find("articles");
        if (list == params.end() || !list->is_array())
            return notes_params::notesRefused(10001, QStringLiteral("a list of articles is needed"));
        QList<Json> articles;
        for (const Json &item : *list)
            articles << item;
        setArticles(std::move(articles));
        return notes_params::notesOk(Json{{"seeded", m_articles.size()}});
    }
    const QString keyword = notesParam(params, "keyword");
    const auto window = devservice_page::pageOf(params, {.noKey = "pageNum"});
    if (!window)
        return notes_params::notesBadPage();
    Json page = Json::array();
    std::int64_t index = 0;
    for (const Json &article : std::as_const(m_articles)) {
        if (!keyword.isEmpty() && !json_util::text(article, "title").contains(keyword))
            continue;
        if (window->holds(index))
            page.push_back(article);
        // Counts matches, not articles: with a page size of 2, page 2 holds the matches 2 and 3
        // counted from 0, wherever they stand in the seeded list.
        ++index;
    }
    return notes_params::notesOk(page);
}
