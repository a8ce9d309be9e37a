/*
 * Feeds a paged list of circle posts and the strip of circles above it from the dynamics service.
 * A load enters through startLoad, which starts runPage as a detached task; the reply is filtered
 * by joining, written to the model and closed with finishLoad under the ticket it was started
 * with. Event-bus handlers change the same rows between loads. Replies arrive after a suspension,
 * so both coroutines check that the view-model still lives before touching its members.
 */
#include "app/views/uzone/vm/circle_vm.h"

#include <QPointer>
#include <QSet>

#include "app/dynamics/api_dynamics.h"
#include "app/dynamics/entity/dynamics_list_entity.h"
#include "app/dynamics/vm/post_like_follower.h"
#include "app/event/circle_follow_event.h"
#include "app/event/dynamics_all_event.h"
#include "app/event/dynamics_del_event.h"
#include "app/event/event_bus.h"
#include "app/main.h"
#include "app/utils/detached_task.h"

CircleVm::CircleVm(int type, std::optional<QString> userId, QObject *parent)
    : CirclePostModel({}, parent), m_type(type), m_userId(std::move(userId))
{
    setPageSize(kPageSize);
    listenToPostEvents();
}

void CircleVm::listenToPostEvents()
{
    // One set of subscriptions per view-model; they end with it.
    EventBus &bus = app_main::eventBus();
    post_like_follower::follow(nullptr, this);
    bus.on<DynamicsDelEvent>(this, [this](const DynamicsDelEvent &e) {
        // Walks from the end so that a removal never shifts a row still to be visited.
        for (int row = size() - 1; row >= 0; --row)
            if (at(row).id && *at(row).id == e.id)
                removeAt(row);
    });
    bus.on<DynamicsAllEvent>(this, [this](const DynamicsAllEvent &e) {
        if (!e.entity)
            return;
        // The event carries the post as JSON; only the comment total is taken from it, and a
        // missing total sets the row to 0.
        const auto post = DynamicsDetailEntity::fromJson(*e.entity);
        if (!post || !post->id)
            return;
        const int row = rowOfId(*post->id);
        if (row >= 0)
            modifyAt(row, [&](DynamicsDetailEntity &p) { p.commentTotal = post->commentTotal.value_or(0); });
    });
    bus.on<CircleFollowEvent>(this, [this](const CircleFollowEvent &) {
        startDetached(loadCircles(), "circle strip");
        if (m_type == 1)
            reload();
    });
}

QCoro::Task<void> CircleVm::loadCircles()
{
    // The view-model may be destroyed while the request runs; a null guard then means no member
    // may be touched.
    QPointer<CircleVm> guard(this);
    const BaseResponse response = m_type == 1 ? co_await ApiDynamics::instance().getCircleSortListMyFollow()
                                              : co_await ApiDynamics::instance().getCircleRecommendList();
    if (!guard || !response.isSuccess())
        co_return;
    QList<TopicEntity> circles;
    const Json &data = response.data;
    if (data.is_array())
        for (const Json &item : data)
            if (auto circle = TopicEntity::fromJson(item))
                circles << *circle;
    m_circles = std::move(circles);
    emit circlesChanged();
}

std::vector<DynamicsDetailEntity> CircleVm::joining(const std::vector<DynamicsDetailEntity> &listed,
                                                    const QList<DynamicsDetailEntity> &page)
{
    // Only ids from listed enter the set, so with 1 and 2 listed a page of 2 and 3 gives just 3.
    QSet<std::int64_t> ids;
    ids.reserve(qsizetype(listed.size()));
    for (const DynamicsDetailEntity &p : listed)
        if (p.id)
            ids.insert(*p.id);
    std::vector<DynamicsDetailEntity> out;
    for (const DynamicsDetailEntity &p : page)
        if (!p.id || !ids.contains(*p.id))
            out.push_back(p);
    return out;
}

void CircleVm::reload()
{
    // A page asked before this moment answers for a feed that no longer is: its ticket goes stale.
    resetPaging();
    refresh();
}

void CircleVm::startLoad(quint64 ticket, int page, int pageSize)
{
    Q_UNUSED(pageSize);
    startDetached(runPage(ticket, page), "circle feed page");
}

QCoro::Task<void> CircleVm::runPage(quint64 ticket, int page)
{
    ApiDynamics::FeedQuery query;
    query.timeOrd = "1";
    // A user id takes precedence over the type: the circle, follow and location fields are then
    // not set here.
    if (m_userId && !m_userId->isEmpty()) {
        query.userId = *m_userId;
        query.isRefresh = true;
    } else {
        query.circleId = "-1";
        query.isFollow = m_type == 1 ? "-1" : "";
        query.location = m_location;
        query.circleLevel = "";
        query.isRefresh = false;
    }
    QPointer<CircleVm> guard(this);
    BaseResponse response;
    try {
        response = co_await ApiDynamics::instance().getDynamicsList(page, kPageSize, std::move(query));
    } catch (const std::exception &e) {
        // The exception becomes a failed response, so it takes the error path below and the load
        // still gets its finishLoad.
        response = BaseResponse(-101, QString::fromUtf8(e.what()));
    }
    // After a reload the old ticket no longer matches, and this late reply must leave the new
    // load's rows and state alone.
    if (!guard || !isCurrentLoad(ticket))
        co_return;
    const bool first = currentLoad() == Loading::refresh;
    std::optional<DynamicsListEntity> list;
    if (response.isSuccess())
        list = DynamicsListEntity::fromJson(response.data);
    if (!list) {
        // A failed refresh shows the empty list with its error; a failed next page keeps what is listed.
        if (first)
            setRecords({});
        finishLoad(ticket, 0, ListLoadError{int(response.status.value_or(-1)), response.serviceMsg()});
        co_return;
    }
    const QList<DynamicsDetailEntity> posts = list->lists.value_or(QList<DynamicsDetailEntity>());
    static const std::vector<DynamicsDetailEntity> none;
    std::vector<DynamicsDetailEntity> joining = CircleVm::joining(first ? none : records(), posts);
    if (first)
        setRecords(std::move(joining));
    else
        append(std::move(joining));
    const std::int64_t count = list->count.value_or(0);
    // The raw page size decides, not the number that joined: 15 posts with 3 already listed add 12
    // and the feed goes on, unless count is reached. A count of 0 or none sets no limit.
    const bool ended = posts.size() < kPageSize || (count > 0 && size() >= count);
    // The paging kit ends the feed when a page falls short of the page size.
    finishLoad(ticket, ended ? 0 : kPageSize, std::nullopt);
    // The following feed also refreshes its strip after each page that loads, later pages
    // included.
    if (m_type == 1 && !(m_userId && !m_userId->isEmpty()))
        startDetached(loadCircles(), "circle strip");
}
