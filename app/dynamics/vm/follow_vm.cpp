/*
 * Pages in one person's follows and fans, keeping rows, next page, end flag and busy flag apart
 * for the two lists. onTap selects a list and, if it is empty, fetches its first page through
 * onRefresh, which appends a reply only while the generation it started under is current.
 * subscribeUser changes rows already loaded and requests no page.
 */
#include "app/dynamics/vm/follow_vm.h"

#include <QPointer>

#include <utility>

#include "app/dynamics/api_dynamics.h"
#include "app/event/event_bus.h"
#include "app/event/refresh_the_page_event.h"
#include "app/http/base_response.h"
#include "app/main.h"

// Any type other than fans becomes follows, so m_type starts as a valid index into the two-entry
// arrays.
FollowVm::FollowVm(int type, QString userId, QObject *parent)
    : QObject(parent), m_userId(std::move(userId)), m_type(type == fans ? fans : follows)
{
}

QCoro::Task<void> FollowVm::onRefresh(bool refresh)
{
    if (refresh) {
        // An older request may still be out when its busy flag is cleared below; the bump makes
        // its reply return before touching rows or flags.
        ++m_generation;
        for (int t : {follows, fans}) {
            m_page[t] = 1;
            m_lists[t].clear();
            m_more[t] = true;
            m_loading[t] = false;
            emit listChanged(Type(t));
        }
    }
    const Type type = m_type;
    if ((!m_more[type] && !refresh) || m_loading[type])
        co_return;
    QPointer<FollowVm> self(this);
    m_loading[type] = true;
    const quint64 generation = m_generation;
    const int pageNo = m_page[type];
    const BaseResponse response =
        type == fans ? co_await ApiDynamics::instance().getFansList(pageNo, kPageSize, m_userId)
                     : co_await ApiDynamics::instance().getFollowList(pageNo, kPageSize, m_userId);
    if (!self || generation != m_generation)
        co_return;
    // Cleared before the reply is read, so after an unreadable one the same page can be asked for
    // again.
    m_loading[type] = false;
    const auto data = response.read<Json>();
    if (!data)
        co_return;
    const auto page = UserInfoListEntity::fromJson(*data);
    if (!page)
        co_return;
    m_lists[type] << page->lists;
    if (page->lists.size() < kPageSize)
        m_more[type] = false;
    ++m_page[type];
    emit listChanged(type);
}

QCoro::Task<void> FollowVm::onTap(Type type)
{
    m_type = type;
    if (!m_lists[type].isEmpty())
        co_return;
    m_page[type] = 1;
    m_more[type] = true;
    co_await onRefresh(false);
}

QCoro::Task<bool> FollowVm::subscribeUser(QString userId)
{
    QPointer<FollowVm> self(this);
    const BaseResponse response = co_await ApiDynamics::instance().userFollow(userId);
    if (!self || !response.isSuccess())
        co_return false;
    app_main::eventBus().fire(RefreshThePageEvent{});
    const Type type = m_type;
    for (UserInfoListDetailEntity &row : m_lists[type]) {
        if (row.userId == userId)
            row.isSub = row.isSub == QLatin1String("1") ? QStringLiteral("0") : QStringLiteral("1");
    }
    emit listChanged(type);
    co_return true;
}
