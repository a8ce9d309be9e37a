/*
 * Fetches a person's counters and opens the page only once they have been read, so the page starts
 * with its numbers in hand.
 */
#include "app/dynamics/router/other_dynamics_people_info_router.h"

#include <QPointer>
#include <QWidget>

#include "app/dynamics/api_dynamics.h"
#include "app/dynamics/entity/dynamics_user_home_info.h"
#include "app/dynamics/views/other_dynamics_people_info.h"
#include "app/router/router_manager.h"

QCoro::Task<void> OtherDynamicsPeopleInfoRouter::goToInfo(QWidget *context, QString userId)
{
    // The calling widget may be destroyed while the request runs; the guard then turns null and no
    // page is opened.
    QPointer<QWidget> guard(context);
    const BaseResponse response = co_await ApiDynamics::instance().getUserHomePage(userId);
    if (!guard)
        co_return;
    const auto counters = response.read<DynamicsUserHomeInfo>(ReadMode::strict, Decrypt::no);
    if (!counters)
        co_return;
    RouterManager::open(guard, new OtherDynamicsPeopleInfo(userId, *counters));
}
