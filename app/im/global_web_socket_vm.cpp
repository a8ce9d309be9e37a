#include "app/im/global_web_socket_vm.h"

#include "app/utils/detached_task.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/message/session_vm.h"

namespace {

QCoro::Task<void> reloadConversations()
{
    co_await SessionVm::sessionVm().getNewSessionList(false);
}

} // namespace

GlobalWebSocketVm &GlobalWebSocketVm::instance()
{
    static GlobalWebSocketVm *vm = new GlobalWebSocketVm;
    return *vm;
}

void GlobalWebSocketVm::setIsConnected(bool flag)
{
    m_isConnected = flag;
    if (flag) {
        // What may have changed while the link was down; none of it is awaited here.
        startDetached(reloadConversations(), "SessionVm.getNewSessionList");
        ChatVM::instance().reAddMessage();
        startDetached(GroupVm::instance().getGroupList(), "GroupVm.getGroupList");
        startDetached(FriendVm::friendVm().getFriendList(), "FriendVm.getFriendList");
        startDetached(FriendVm::friendVm().getUnhandledFriendRequestCount(), "FriendVm.getUnhandledFriendRequestCount");
    }
    emit changed();
}
