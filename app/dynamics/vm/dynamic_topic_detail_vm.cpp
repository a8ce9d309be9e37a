/*
 * Loads the posts of one topic, page by page, into one of two models chosen in the constructor by
 * the topic's type. Either model gets a loader that runs topicDetailPage(), which sends the
 * request, turns each post into the model's record type and passes the reply's total to setCount.
 * Loading more and refreshing go through model(), and a change of sort ends in a refresh.
 */
#include "app/dynamics/vm/dynamic_topic_detail_vm.h"

#include <QPointer>

#include <utility>

#include "app/dynamics/entity/dynamics_list_entity.h"
#include "app/dynamics/grid/post_grid_model.h"
#include "app/dynamics/vm/post_like_follower.h"
#include "app/views/uzone/widget/circle_post_model.h"

namespace {

// One page of the topic's posts, each made into `Record`; the reply's count goes to `countText`.
template <class Record, class Make>
QCoro::Task<ListPage<Record>> topicDetailPage(QPointer<DynamicTopicDetailVm> vm, int page, Make make,
                                              std::function<void(QString)> countText)
{
    if (!vm)
        co_return ListPage<Record>::failed(0, QStringLiteral("the page is gone"));
    // Sort, type and id are read here, before the wait, so a page keeps the sort it was requested
    // with. Afterwards vm may be null and is tested again.
    QCoro::Task<BaseResponse> pending = ApiDynamics::instance().getDynamicsList(
        page, DynamicTopicDetailVm::kPageSize,
        DynamicTopicDetailVm::pageQuery(vm->sort(), vm->topicType(), vm->topicId()));
    const BaseResponse response = co_await pending;
    if (!response.isSuccess())
        co_return ListPage<Record>::failed(int(response.status.value_or(0)), response.getMsg());
    const auto read = response.read<DynamicsListEntity>(ReadMode::strict, Decrypt::no);
    if (!read)
        co_return ListPage<Record>::failed(0, read.detail);
    if (vm)
        countText(QString::number(read->count.value_or(0)));
    std::vector<Record> records;
    if (read->lists)
        for (const DynamicsDetailEntity &post : *read->lists)
            records.push_back(make(post));
    co_return ListPage<Record>::of(std::move(records));
}

} // namespace

DynamicTopicDetailVm::DynamicTopicDetailVm(QString id, QString type, QObject *parent)
    : QObject(parent), m_id(std::move(id)), m_type(std::move(type))
{
    QPointer<DynamicTopicDetailVm> self(this);
    // Captures a guarded pointer because a reply can arrive after the view-model is gone; an equal
    // count emits nothing.
    auto setCount = [self](QString text) {
        if (self && self->m_countText != text) {
            self->m_countText = std::move(text);
            emit self->changed();
        }
    };
    if (m_type == QLatin1String("1")) {
        m_posts = new PostGridModel(
            [self, setCount](int page, int) {
                return topicDetailPage<PostCell>(self, page, &PostCell::fromPost, setCount);
            },
            this);
    } else {
        m_circlePosts = new CirclePostModel(
            [self, setCount](int page, int) {
                return topicDetailPage<DynamicsDetailEntity>(
                    self, page, [](const DynamicsDetailEntity &p) { return p; }, setCount);
            },
            this);
    }
    model()->setPageSize(kPageSize);
    post_like_follower::follow(m_posts, m_circlePosts);
}

PagedListModel *DynamicTopicDetailVm::model() const
{
    // The cast gives both branches of the conditional a common type, as the two model classes
    // differ.
    return m_posts ? static_cast<PagedListModel *>(m_posts) : m_circlePosts;
}

// For sort hot, type "2" and id "7", hotOrd is "1", timeOrd is empty, circleTopicId is "7" and
// topicId is null.
ApiDynamics::FeedQuery DynamicTopicDetailVm::pageQuery(int sort, const QString &type, const QString &id)
{
    ApiDynamics::FeedQuery query;
    query.timeOrd = sort == latest ? "1" : "";
    query.hotOrd = sort == hot ? "1" : "";
    query.topicId = type == QLatin1String("1") ? id : QString();
    query.circleTopicId = type == QLatin1String("2") ? id : QString();
    return query;
}

bool DynamicTopicDetailVm::onRefresh()
{
    PagedListModel *list = model();
    // Tested before clear(), so that a call during a running refresh does not empty the list.
    if (list->isRefreshing())
        return false;
    // The list empties at once; page 1 fills it again.
    if (m_posts)
        m_posts->clear();
    else
        m_circlePosts->clear();
    emit changed();
    return list->refresh();
}

bool DynamicTopicDetailVm::onLoading()
{
    return model()->loadMore();
}

bool DynamicTopicDetailVm::setSort(int sort)
{
    // Any value other than latest falls back to hot: 0 or 7 is stored as 1.
    m_sort = sort == latest ? latest : hot;
    emit changed();
    return onRefresh();
}
