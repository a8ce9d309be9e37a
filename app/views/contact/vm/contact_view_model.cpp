/*
 * Loads the pending friend requests and drops answered ones, signalling changed after each real
 * change to the list.
 */
#include "app/views/contact/vm/contact_view_model.h"

#include <QPointer>

#include "app/api/api_contact.h"
#include "app/http/base_response.h"
#include "app/views/contact/friend_vm.h"

ContactViewModel::ContactViewModel(QObject *parent) : QObject(parent) {}

QCoro::Task<void> ContactViewModel::getNewFriendList()
{
    QPointer<ContactViewModel> self(this);
    const BaseResponse response = co_await ApiContact::instance().friendRequestList();
    if (!self)
        co_return;
    const ApiResult<Json> data = response.read<Json>();
    if (!data || !data.value->is_array())
        co_return;
    // Requests gather in a local list so that an early exit leaves the shown one whole. The count
    // below is read from m_requests because the local list has been moved from.
    QList<AddFriendEntity> requests;
    for (const Json &element : *data.value) {
        std::optional<AddFriendEntity> request = AddFriendEntity::fromJson(element);
        if (!request)
            co_return; // one unreadable request: the list as it was is the better answer
        requests.append(std::move(*request));
    }
    m_requests = std::move(requests);
    FriendVm::instance().resetUnhandledFriendRequestCount(int(m_requests->size()));
    emit changed();
}

// A request without a friends record never matches. The cache's pending count is not touched here.
int ContactViewModel::removeRequestsOf(const QString &uid)
{
    if (!m_requests)
        return 0;
    const qsizetype removed = m_requests->removeIf(
        [&uid](const AddFriendEntity &request) { return request.friends && request.friends->uid() == uid; });
    if (removed > 0)
        emit changed();
    return int(removed);
}
