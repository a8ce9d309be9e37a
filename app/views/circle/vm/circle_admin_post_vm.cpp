/*
 * Pages through a circle's posts for its managers and changes the list only after the server has
 * agreed to an action. startLoad launches a detached coroutine whose answer reaches applyPostPage
 * only while its ticket is current. The pin, move and delete coroutines are awaited by the caller
 * and look their post up by id again after the wait, because rows can shift meanwhile.
 */
#include "app/views/circle/vm/circle_admin_post_vm.h"

#include <QPointer>

#include "app/dynamics/api_dynamics.h"
#include "app/event/event_bus.h"
#include "app/event/refresh_event.h"
#include "app/main.h"
#include "app/utils/detached_task.h"
#include "app/views/uzone/api_circle.h"

CircleAdminPostVm::CircleAdminPostVm(std::int64_t circleId, QObject *parent)
    : CirclePostModel({}, parent), m_circleId(circleId)
{
    setPageSize(kPageSize);
}

void CircleAdminPostVm::setRemovedTab(bool removed)
{
    // Without this, choosing the shown tab again would empty its list for nothing.
    if (removed == m_removedTab)
        return;
    m_removedTab = removed;
    clear();
    refresh();
}

void CircleAdminPostVm::search()
{
    resetPaging();
    refresh();
}

void CircleAdminPostVm::startLoad(quint64 ticket, int page, int pageSize)
{
    Q_UNUSED(pageSize);
    startDetached(runPage(ticket, page), "circle managed posts page");
}

QCoro::Task<void> CircleAdminPostVm::runPage(quint64 ticket, int page)
{
    QPointer<CircleAdminPostVm> guard(this);
    auto loading = ApiCircle::instance().getCirclePostList(
        m_circleId, page, m_removedTab ? ApiCircle::kRemovedPosts : ApiCircle::kCurrentPosts,
        m_keyword ? m_keyword() : QString());
    const BaseResponse response = co_await std::move(loading);
    // The guard is tested first: once the view-model is gone, isCurrentLoad would run on a dead
    // object.
    if (!guard || !isCurrentLoad(ticket))
        co_return;
    applyPostPage(ticket, response);
}

void CircleAdminPostVm::dropPost(std::int64_t postId)
{
    // Row numbers shift with each removal, so the search starts afresh until no row carries the
    // id.
    for (int row = rowOfId(postId); row >= 0; row = rowOfId(postId))
        removeAt(row);
}

QCoro::Task<bool> CircleAdminPostVm::togglePin(int row)
{
    if (row < 0 || row >= size())
        co_return false;
    // Taken before the wait, as `row` may name another post by the time the answer comes.
    const std::int64_t postId = at(row).id.value_or(0);
    QPointer<CircleAdminPostVm> guard(this);
    auto pinning = ApiCircle::instance().setCirclePostTop(m_circleId, postId);
    const BaseResponse response = co_await std::move(pinning);
    if (!guard || !response.isSuccess())
        co_return false;
    const int now = rowOfId(postId);
    // An absent isTop counts as 0 and becomes 1; 1 becomes 0.
    if (now >= 0)
        modifyAt(now, [](DynamicsDetailEntity &p) { p.isTop = p.isTop.value_or(0) == 1 ? 0 : 1; });
    // Fired even when the post has left this list, since a circle's home may still show the old
    // order.
    app_main::eventBus().fire(RefreshEvent{QStringLiteral("CircleSortHomeRefresh")});
    co_return true;
}

QCoro::Task<bool> CircleAdminPostVm::moveOut(int row)
{
    if (row < 0 || row >= size())
        co_return false;
    const std::int64_t postId = at(row).id.value_or(0);
    QPointer<CircleAdminPostVm> guard(this);
    auto moving = ApiCircle::instance().removeCirclePost(m_circleId, postId);
    const BaseResponse response = co_await std::move(moving);
    if (!guard || !response.isSuccess())
        co_return false;
    dropPost(postId);
    co_return true;
}

QCoro::Task<bool> CircleAdminPostVm::deleteForGood(std::int64_t postId)
{
    QPointer<CircleAdminPostVm> guard(this);
    auto deleting = ApiDynamics::instance().deleteDynamics(postId);
    const BaseResponse response = co_await std::move(deleting);
    if (!guard)
        co_return false;
    if (!response.isSuccess())
        co_return false;
    dropPost(postId);
    co_return true;
}
