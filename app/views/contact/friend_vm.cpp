#include "app/views/contact/friend_vm.h"

#include "engine/process_state.h"

FriendVm &FriendVm::instance()
{
    static FriendVm *vm = new FriendVm;
    static const bool reset = process_state::registerReset("FriendVm", [] {
        vm->clearAll();
        vm->m_loadingFriends = false;
    });
    (void)reset;
    return *vm;
}

void FriendVm::clearAll()
{
    m_friendList.clear();
    m_letterIndex.clear();
    m_unhandledFriendRequestCount = 0;
    emit changed();
}

QCoro::Task<void> FriendVm::getFriendList()
{
    if (m_loadingFriends)
        co_return;
    m_loadingFriends = true;
    // The friend request to the service arrives with the contacts subsystem.
    m_loadingFriends = false;
    co_return;
}

QCoro::Task<void> FriendVm::getUnhandledFriendRequestCount()
{
    // The request count arrives with the contacts subsystem.
    co_return;
}

void FriendVm::resetUnhandledFriendRequestCount(int count)
{
    m_unhandledFriendRequestCount = count;
    emit changed();
}
