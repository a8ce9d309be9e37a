#include "app/views/chat/group/group_vm.h"

#include "app/utils/aes_util.h"
#include "app/views/chat/group/api_group.h"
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
    m_openGroupId.clear();
    m_groupMemberList.clear();
    emit changed();
}

void GroupVm::applyOpenGroupMembers(QString gId, QList<GroupMemberInfoEntity> members)
{
    m_openGroupId = std::move(gId);
    m_groupMemberList = std::move(members);
    emit changed();
}

QCoro::Task<void> GroupVm::getGroupMemberList(QString gId)
{
    if (gId.isEmpty() || gId != m_openGroupId)
        co_return;
    auto reply = ApiGroup::instance().queryGroupMemberList(gId);
    const BaseResponse response = co_await std::move(reply);
    // The user may have left the group (or signed out) while the request ran.
    if (gId != m_openGroupId || !response.isSuccess())
        co_return;
    const auto list = json_util::parse(AesUtil::decrypt(BaseResponse::textOf(response.data)));
    if (!list || !list->is_array())
        co_return;
    QList<GroupMemberInfoEntity> members;
    for (const Json &element : *list) {
        if (auto member = GroupMemberInfoEntity::fromJson(element))
            members.append(std::move(*member));
    }
    m_groupMemberList = std::move(members);
    emit changed();
}
