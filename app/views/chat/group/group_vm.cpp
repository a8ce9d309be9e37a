#include "app/views/chat/group/group_vm.h"

#include "engine/process_state.h"

GroupVm &GroupVm::instance()
{
    static GroupVm *vm = new GroupVm;
    static const bool reset = process_state::registerReset("GroupVm", [] { vm->clearAll(); });
    (void)reset;
    return *vm;
}

QCoro::Task<void> GroupVm::getGroupList(std::function<void()> callback)
{
    // The group request arrives with the groups subsystem; without a reply the cache stays as it is and the
    // callback (which means success) is not called.
    Q_UNUSED(callback);
    co_return;
}

void GroupVm::clearAll()
{
    m_groups.clear();
    emit changed();
}
