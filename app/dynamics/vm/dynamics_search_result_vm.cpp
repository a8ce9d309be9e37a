/*
 * Serves the results of one keyword search, where the number in m_articleType decides which
 * service is asked and which records the list holds. The constructor builds one of five models and
 * gives it a loader with its own copies of the kind, keyword and scope; onRefresh() and
 * onLoading() then drive it through model(). The loaders share one path: send the request, turn an
 * unsuccessful reply into a failed page, read the data and return the records as a ListPage. A
 * kind that isKnownKind() does not list still gets a grid, but both methods return false for it.
 */
#include "app/dynamics/vm/dynamics_search_result_vm.h"

#include <utility>

#include "app/components/list/paged_record_model.h"
#include "app/dynamics/entity/dynamics_list_entity.h"
#include "app/dynamics/grid/post_grid_model.h"
#include "app/dynamics/vm/post_like_follower.h"
#include "app/information/api_information.h"
#include "app/information/entity/information_home_entity.h"
#include "app/views/live/api_live.h"
#include "app/views/live/entity/live_home_list_entity.h"
#include "app/views/short/api_short.h"
#include "app/views/short/entity/short_home_list_entity.h"
#include "app/views/uzone/widget/circle_post_model.h"

namespace {

// A reply without a status is reported with code 0, the code also used below for replies that
// succeed but cannot be read.
template <class Record> ListPage<Record> searchResultFailed(const BaseResponse &response)
{
    return ListPage<Record>::failed(int(response.status.value_or(0)), response.getMsg());
}

// The posts of a page reply ({count, lists}); none when the reply failed or does not read.
std::optional<QList<DynamicsDetailEntity>> searchResultPostsOfPage(const BaseResponse &response,
                                                                   QString *error)
{
    const auto read = response.read<DynamicsListEntity>(ReadMode::strict, Decrypt::no);
    if (!read) {
        *error = read.detail;
        return std::nullopt;
    }
    // A reply without lists is an empty page, not an error.
    return read->lists.value_or(QList<DynamicsDetailEntity>());
}

// The posts of a plain list reply.
std::optional<QList<DynamicsDetailEntity>> searchResultPostsOfList(const BaseResponse &response,
                                                                   QString *error)
{
    const auto read = response.read<Json>(ReadMode::strict, Decrypt::no);
    if (!read || !read->is_array()) {
        *error = QStringLiteral("the posts are not a list");
        return std::nullopt;
    }
    QList<DynamicsDetailEntity> posts;
    for (const Json &item : *read.value) {
        // A single post that cannot be read rejects the whole reply, so a list with gaps is not
        // shown; error is handed on for the reason.
        auto post = DynamicsDetailEntity::fromJson(item, error);
        if (!post)
            return std::nullopt;
        posts << *post;
    }
    return posts;
}

using PostsReader = std::optional<QList<DynamicsDetailEntity>> (*)(const BaseResponse &, QString *);

// The request of one page of posts of a kind (1, 2, 10, 11, 12).
QCoro::Task<BaseResponse> searchResultPostRequest(int kind, int page, QString keyword, QString scope)
{
    ApiDynamics &api = ApiDynamics::instance();
    if (kind == 12)
        return api.getCollectList(page, scope, keyword);
    // No page number is sent for these two kinds, so each reply is taken as the entire list, and
    // searchResultPostPage() marks it as whole to match. Kind 10 passes 1 and kind 11 passes 4.
    if (kind == 10 || kind == 11)
        return api.getMyDynamicsList(kind == 10 ? 1 : 4, scope, keyword);
    // Kinds 1 and 2 end up here; feedQuery() makes the difference between them.
    return api.getDynamicsList(page, DynamicsSearchResultVm::kPageSize,
                               DynamicsSearchResultVm::feedQuery(kind, keyword, scope));
}

// Loads one page of posts of a kind, each post made into `Record` by `make`.
template <class Record, class Make>
QCoro::Task<ListPage<Record>> searchResultPostPage(int kind, int page, QString keyword, QString scope,
                                                   Make make)
{
    QCoro::Task<BaseResponse> pending = searchResultPostRequest(kind, page, keyword, scope);
    const BaseResponse response = co_await pending;
    if (!response.isSuccess())
        co_return searchResultFailed<Record>(response);
    // Kinds 10 and 11 answer with a bare array, the others with an object holding count and lists.
    // This one flag picks both the reader and the form of the finished page, which have to agree
    // with the request made above.
    const bool whole = kind == 10 || kind == 11;
    QString error;
    const PostsReader reader = whole ? &searchResultPostsOfList : &searchResultPostsOfPage;
    const std::optional<QList<DynamicsDetailEntity>> posts = reader(response, &error);
    if (!posts)
        co_return ListPage<Record>::failed(0, error);
    std::vector<Record> records;
    records.reserve(size_t(posts->size()));
    for (const DynamicsDetailEntity &post : *posts)
        records.push_back(make(post));
    co_return whole ? ListPage<Record>::whole(std::move(records)) : ListPage<Record>::of(std::move(records));
}

QCoro::Task<ListPage<ShortHomeListDetailEntity>> searchResultDramaPage(int kind, int page, QString keyword)
{
    // Kind 13 asks the collect list and kind 3 the general one, ten records a page. Both replies
    // are read as the same entity, so the rest of the function serves both.
    QCoro::Task<BaseResponse> pending = kind == 13 ? ApiShort::shortPlayCollectList(page, keyword)
                                                   : ApiShort::getShortList(page, 10, keyword);
    const BaseResponse response = co_await pending;
    if (!response.isSuccess())
        co_return searchResultFailed<ShortHomeListDetailEntity>(response);
    const auto read = response.read<ShortHomeListEntity>(ReadMode::strict, Decrypt::no);
    if (!read)
        co_return ListPage<ShortHomeListDetailEntity>::failed(0, read.detail);
    co_return ListPage<ShortHomeListDetailEntity>::of(
        read->lists.value_or(std::vector<ShortHomeListDetailEntity>()));
}

QCoro::Task<ListPage<live::LiveHomeListDetailEntity>> searchResultLivePage(int page, QString keyword)
{
    QCoro::Task<BaseResponse> pending = ApiLive::getHomeLiveList(page, keyword);
    const BaseResponse response = co_await pending;
    if (!response.isSuccess())
        co_return searchResultFailed<live::LiveHomeListDetailEntity>(response);
    // The live list's data is ciphertext of the page.
    const auto read = response.read<live::LiveHomeListEntity>(ReadMode::strict, Decrypt::yes);
    if (!read)
        co_return ListPage<live::LiveHomeListDetailEntity>::failed(0, read.detail);
    // Copying by iterators does not depend on the container type the entity uses for its rooms;
    // without lists the page is empty.
    std::vector<live::LiveHomeListDetailEntity> rooms;
    if (read->lists)
        rooms.assign(read->lists->begin(), read->lists->end());
    co_return ListPage<live::LiveHomeListDetailEntity>::of(std::move(rooms));
}

QCoro::Task<ListPage<InformationHomeEntity>> searchResultArticlePage(int page, QString keyword)
{
    QCoro::Task<BaseResponse> pending = ApiInformation::instance().getInformationList(page, keyword);
    const BaseResponse response = co_await pending;
    if (!response.isSuccess())
        co_return searchResultFailed<InformationHomeEntity>(response);
    // Read as plain Json because the articles arrive as a bare array, with no enclosing entity;
    // each item is then parsed by itself.
    const auto read = response.read<Json>(ReadMode::strict, Decrypt::no);
    if (!read || !read->is_array())
        co_return ListPage<InformationHomeEntity>::failed(0, QStringLiteral("the articles are not a list"));
    std::vector<InformationHomeEntity> articles;
    for (const Json &item : *read.value) {
        // One record of other kinds makes the whole reply unreadable: the list stays as it is.
        QString error;
        auto article = InformationHomeEntity::fromJson(item, &error);
        if (!article)
            co_return ListPage<InformationHomeEntity>::failed(0, error);
        articles.push_back(std::move(*article));
    }
    co_return ListPage<InformationHomeEntity>::of(std::move(articles));
}

} // namespace

DynamicsSearchResultVm::DynamicsSearchResultVm(QString keyword, int articleType, QString topicId,
                                               QObject *parent)
    : QObject(parent), m_keyword(std::move(keyword)), m_articleType(articleType),
      m_topicId(std::move(topicId))
{
    // Copied into locals so that the [=] lambdas below capture values and not this. A page still
    // loading when the view-model is destroyed then has no pointer back to it.
    const int kind = m_articleType;
    const QString key = m_keyword;
    const QString scope = m_topicId;
    switch (kind) {
    case 2:
        m_circlePosts = new CirclePostModel(
            [=](int page, int) {
                // Circle cards show the post as it is, so make returns its argument; the grid in
                // the default branch converts each post with PostCell::fromPost.
                return searchResultPostPage<DynamicsDetailEntity>(
                    kind, page, key, scope, [](const DynamicsDetailEntity &p) { return p; });
            },
            this);
        break;
    case 3:
    case 13:
        m_dramas = new PagedRecordModel<ShortHomeListDetailEntity>(
            [=](int page, int) { return searchResultDramaPage(kind, page, key); }, this);
        break;
    case 4:
        m_liveRooms = new PagedRecordModel<live::LiveHomeListDetailEntity>(
            [=](int page, int) { return searchResultLivePage(page, key); }, this);
        break;
    case 5:
        m_articles = new PagedRecordModel<InformationHomeEntity>(
            [=](int page, int) { return searchResultArticlePage(page, key); }, this);
        break;
    default: {
        // An unknown kind, such as 7, leaves the loader empty but still gets a grid. model() thus
        // has an object to return for every kind, and setPageSize() below needs no test.
        PostGridModel::Loader loader;
        if (isKnownKind(kind))
            loader = [=](int page, int) {
                return searchResultPostPage<PostCell>(kind, page, key, scope, &PostCell::fromPost);
            };
        m_posts = new PostGridModel(std::move(loader), this);
        break;
    }
    }
    // Has to follow the switch, which sets the member that model() finds.
    model()->setPageSize(kPageSize);
    listenToLikes();
}

// The models are not deleted by hand: each was created with this object as its parent, and Qt
// deletes children with their parent.
DynamicsSearchResultVm::~DynamicsSearchResultVm() = default;

// Has to agree with the constructor's switch and the request functions. A kind added there but not
// here would get a model that onRefresh() and onLoading() refuse to load.
bool DynamicsSearchResultVm::isKnownKind(int articleType)
{
    switch (articleType) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 10:
    case 11:
    case 12:
    case 13:
        return true;
    default:
        return false;
    }
}

// Returns the one model the constructor made, which relies on the other pointers being null. The
// articles come last and need no test, as no other case is left.
PagedListModel *DynamicsSearchResultVm::model() const
{
    if (m_posts)
        return m_posts;
    if (m_circlePosts)
        return m_circlePosts;
    if (m_dramas)
        return m_dramas;
    if (m_liveRooms)
        return m_liveRooms;
    return m_articles;
}

ApiDynamics::FeedQuery DynamicsSearchResultVm::feedQuery(int articleType, const QString &keyword,
                                                         const QString &scope)
{
    ApiDynamics::FeedQuery query;
    // Sets the same field that the topic page sets for its newest-first order, so the posts are
    // asked for by time.
    query.timeOrd = "1";
    query.keyword = keyword;
    query.circleLevel = articleType == 2 ? "2" : "";
    // A given scope wins over the default of the kind. Kind 2 with scope "35" asks for circleId
    // "35" and with no scope for "-1"; kind 1 with no scope sends an empty circleId.
    if (!scope.isEmpty())
        query.circleId = scope;
    else
        query.circleId = articleType == 2 ? "-1" : "";
    query.topicId = "";
    query.circleTopicId = "";
    return query;
}

bool DynamicsSearchResultVm::onRefresh()
{
    // The kind is tested first, so && keeps refresh() from running on a grid that has no loader;
    // the caller gets false. onLoading() below follows the same rule.
    return isKnownKind(m_articleType) && model()->refresh();
}

bool DynamicsSearchResultVm::onLoading()
{
    return isKnownKind(m_articleType) && model()->loadMore();
}

void DynamicsSearchResultVm::listenToLikes()
{
    // At most one of the two pointers is set, and neither for dramas, live rooms or articles, so
    // follow() has to cope with null for both.
    post_like_follower::follow(m_posts, m_circlePosts);
}
