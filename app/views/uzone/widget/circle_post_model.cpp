/*
 * Turns fetched pages of posts into rows and runs the fold and like actions of their cards.
 * Folding and running likes are tracked by post id rather than by row, so that state stays with
 * its post when a load moves the rows. Both actions end in modifyAt, which is how a changed card
 * reaches the view.
 */
#include "app/views/uzone/widget/circle_post_model.h"

#include <QPointer>
#include <QWidget>

#include "app/dynamics/api_dynamics.h"
#include "app/dynamics/entity/dynamics_list_entity.h"
#include "app/event/dynamics_like_event.h"
#include "app/event/event_bus.h"
#include "app/main.h"
#include "app/router/login_router.h"

CirclePostModel::CirclePostModel(Loader loader, QObject *parent)
    : PagedRecordModel<DynamicsDetailEntity>(std::move(loader), parent)
{
}

void CirclePostModel::applyPostPage(quint64 ticket, const BaseResponse &response)
{
    std::optional<DynamicsListEntity> list;
    if (response.isSuccess())
        list = DynamicsListEntity::fromJson(response.data.is_null() ? Json::object() : response.data);
    // A refused response and a page that did not parse both end here, before any row is touched; a
    // missing status is reported as -1.
    if (!list) {
        finishLoad(ticket, 0, ListLoadError{int(response.status.value_or(-1)), response.serviceMsg()});
        return;
    }
    const QList<DynamicsDetailEntity> posts = list->lists.value_or(QList<DynamicsDetailEntity>());
    std::vector<DynamicsDetailEntity> rows(posts.cbegin(), posts.cend());
    if (currentLoad() == Loading::refresh)
        setRecords(std::move(rows));
    else
        append(std::move(rows));
    finishLoad(ticket, int(posts.size()), std::nullopt);
}

int CirclePostModel::rowOfId(std::int64_t id) const
{
    return findRow([id](const DynamicsDetailEntity &p) { return p.id.value_or(0) == id; });
}

void CirclePostModel::toggleExpand(int row)
{
    if (row < 0 || row >= size())
        return;
    const std::int64_t id = at(row).id.value_or(0);
    // remove() returns false when the id was not in the set, so a single call both tests and flips
    // the state.
    if (!m_expanded.remove(id))
        m_expanded.insert(id);
    // The card changes height: the view lays the row out again.
    modifyAt(row, [](DynamicsDetailEntity &) {});
}

QCoro::Task<void> CirclePostModel::toggleLike(int row, QWidget *context)
{
    if (row < 0 || row >= size())
        co_return;
    if (!LoginRouter::ensureSignedIn(context))
        co_return;
    const std::int64_t id = at(row).id.value_or(0);
    if (m_liking.contains(id))
        co_return;
    m_liking.insert(id);
    // The model can be destroyed while the request is awaited, so no member may be touched after
    // it until this guard is checked.
    QPointer<CirclePostModel> guard(this);
    bool accepted = false;
    try {
        const BaseResponse response = co_await ApiDynamics::instance().dynamicsLike(Json(id));
        accepted = response.isSuccess();
    } catch (const std::exception &) {
        accepted = false;
    }
    if (!guard)
        co_return;
    m_liking.remove(id);
    // Rows may have moved or gone during the wait, so the row is looked up again by id; without
    // one only likeFinished is sent.
    const int now = rowOfId(id);
    if (accepted && now >= 0) {
        DynamicsLikeEvent event{id, 0, 0};
        modifyAt(now, [&](DynamicsDetailEntity &p) {
            // An unset isLike counts as not liked: with a total of 7 the first press gives 1 and
            // 8, the next 0 and 7.
            const bool liked = p.isLike.value_or(0) != 1;
            p.isLike = liked ? 1 : 0;
            p.likeTotal += liked ? 1 : -1;
            event.isLike = liked ? 1 : 0;
            event.likeTotal = p.likeTotal;
        });
        app_main::eventBus().fire(event);
    }
    emit likeFinished(id, accepted);
}
