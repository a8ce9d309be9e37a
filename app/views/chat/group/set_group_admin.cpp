/*
 * Lists the admins of one group and lets the user remove them or go to the member picker to add
 * more. The page keeps no admin list of its own: rebuild copies adminList from GroupVm into the
 * row model, once at construction and again on each GroupVm::changed. A removal is sent by a
 * detached coroutine that on success asks GroupVm to reload, and the row goes when rebuild next
 * gets a list without that admin. The open-group check is repeated on every action, because the
 * open group can change while the page exists.
 */
#include "app/views/chat/group/set_group_admin.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "app/router/router_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/views/chat/entity/member_group_arguments.h"
#include "app/views/chat/group/api_group.h"
#include "app/views/chat/group/group_admin_widgets.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/chat/group/member_group.h"
#include "app/views/contact/entity/operate_group_entity.h"
#include "l10n/s.h"

// m_groupId is read from the member m_argument, not from the parameter, which has been moved from
// by then. This relies on m_argument being declared before m_groupId in the class.
SetGroupAdmin::SetGroupAdmin(std::optional<QVariant> argument, QWidget *parent)
    : QWidget(parent), m_argument(std::move(argument)), m_groupId(group_admin::groupIdOf(m_argument))
{
    setObjectName(QStringLiteral("SetGroupAdmin"));
    group_admin::loadIcons();
    const S *s = S::current();
    QWidget *frame = group_admin::pageFrame(this, s->chat_group_info_set_admin());
    // pageFrame has to return a frame laid out by a QVBoxLayout, since column is dereferenced
    // below.
    auto *column = qobject_cast<QVBoxLayout *>(frame->layout());

    // Holds everything except the title, so rebuild can hide the whole body with one call.
    m_content = new QWidget(frame);
    m_content->setObjectName(QStringLiteral("setGroupAdminContent"));
    auto *body = new QVBoxLayout(m_content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    QLabel *tip = group_admin::caption(s->chat_group_info_set_admin_tip(), m_content);
    tip->setObjectName(QStringLiteral("setGroupAdminTip"));
    tip->setWordWrap(true);
    body->addWidget(tip);
    QWidget *card = group_admin::card(m_content, 0);
    QVBoxLayout *rows = group_admin::cardColumn(card);
    rows->setContentsMargins(0, 4, 0, 4);
    m_addRow = new GroupAddRow(QStringLiteral("assets/images/chat/icon_tjgly.png"),
                               s->chat_group_info_add_admin(), card);
    m_addRow->setObjectName(QStringLiteral("setGroupAdminAdd"));
    rows->addWidget(m_addRow);
    // Builds the model, delegate and view of the rows together. The callback receives the member
    // whose row action was used.
    const group_admin::MemberActionList list = group_admin::memberActionList(
        this, card, QStringLiteral("setGroupAdminList"), QStringLiteral("remove"),
        s->chat_group_info_remove(), [this](const GroupMemberInfoEntity &member) { removeAdmin(member); });
    m_model = list.model;
    m_delegate = list.delegate;
    m_view = list.view;
    rows->addWidget(m_view);
    // The stretch gives the card the remaining height, while AlignTop keeps it at its preferred
    // size, so it grows with its rows instead of filling the page.
    body->addWidget(card, 1, Qt::AlignTop);
    column->addWidget(m_content, 1);

    connect(m_addRow, &QAbstractButton::clicked, this, [this] {
        if (!group_admin::isOpenGroup(m_groupId))
            return;
        MemberGroupArguments arguments;
        arguments.useType = MemberGroupArguments::addAdmins;
        arguments.gId = m_groupId;
        startDetached(RouterManager::navigateTo(this, new MemberGroup(QVariant::fromValue(arguments))),
                      "SetGroupAdmin.addAdmins");
    });
    connect(&GroupVm::instance(), &GroupVm::changed, this, &SetGroupAdmin::rebuild);
    // The signal only reports later changes, so the first fill has to be made directly.
    rebuild();
}

// For a group that is not the open one the rows are emptied as well as hidden, because GroupVm's
// adminList would belong to another group.
void SetGroupAdmin::rebuild()
{
    const bool open = group_admin::isOpenGroup(m_groupId);
    m_content->setVisible(open);
    m_model->setMembers(open ? GroupVm::instance().adminList() : QList<GroupMemberInfoEntity>());
    // The number of rows may have changed, so the layout must ask the view for its size again.
    m_view->updateGeometry();
}

void SetGroupAdmin::removeAdmin(const GroupMemberInfoEntity &member)
{
    if (!group_admin::isOpenGroup(m_groupId))
        return;
    startDetached(sendRemoval(member), "SetGroupAdmin.removeAdmin");
}

// member is taken by value because the coroutine is detached and outlives the caller's reference.
// After the wait it uses only locals and shared instances, so it can finish even when the page is
// gone.
QCoro::Task<void> SetGroupAdmin::sendRemoval(GroupMemberInfoEntity member)
{
    const QString gid = m_groupId;
    // There may be no loaded record, or a record without a name; either way an empty name is sent.
    const auto &record = GroupVm::instance().groupInfo();
    const QString name = record ? record->g_name.value_or(QString()) : QString();
    auto sending = ApiGroup::instance().setGroupAdmin(
        name, gid, QStringLiteral("2"),
        {OperateGroupEntity{member.nickname.value_or(QString()), member.uid()}});
    const BaseResponse reply = co_await std::move(sending);
    // On a refusal nothing is reloaded, and the row stays as it was because it was never removed
    // locally.
    if (!reply.isSuccess())
        co_return;
    IMToast::showDetached(S::current()->contact_group_operate_success());
    // Both reloads start independently, and neither waits for the other.
    startDetached(GroupVm::instance().getGroupMemberList(gid), "GroupVm.getGroupMemberList");
    startDetached(GroupVm::instance().updateGroupInfo(gid), "GroupVm.updateGroupInfo");
}
