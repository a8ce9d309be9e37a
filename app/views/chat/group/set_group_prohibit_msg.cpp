/*
 * Controls muting in one group, for all members through a switch and for single members through a
 * list. What is shown comes from GroupVm: rebuild sets the switch from the group record and the
 * rows from muteList, at construction and on each GroupVm::changed. User actions do not edit that
 * state; they send a request through ApiGroup in a detached coroutine and reload GroupVm on
 * success. Both kinds of request use muteMember, with different arguments filled in. When an
 * all-member request is refused, rebuild restores the switch from the unchanged record.
 */
#include "app/views/chat/group/set_group_prohibit_msg.h"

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
#include "app/views/chat/widget/chat_setting_switch.h"
#include "app/views/contact/entity/operate_group_entity.h"
#include "l10n/s.h"

// The group id is taken from m_argument after the parameter was moved into it, so the declaration
// order of these two members matters.
SetGroupProhibitMsg::SetGroupProhibitMsg(std::optional<QVariant> argument, QWidget *parent)
    : QWidget(parent), m_argument(std::move(argument)), m_groupId(group_admin::groupIdOf(m_argument))
{
    setObjectName(QStringLiteral("SetGroupProhibitMsg"));
    group_admin::loadIcons();
    const S *s = S::current();
    QWidget *frame = group_admin::pageFrame(this, s->chat_group_info_forbidden_speech());
    auto *column = qobject_cast<QVBoxLayout *>(frame->layout());

    // The body below the title is one widget, which rebuild shows or hides as a whole.
    m_content = new QWidget(frame);
    m_content->setObjectName(QStringLiteral("setGroupProhibitMsgContent"));
    auto *body = new QVBoxLayout(m_content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(group_admin::caption(s->chat_group_info_group_management(), m_content));
    QWidget *switchCard = group_admin::card(m_content);
    auto *row = new GroupSwitchRow(s->chat_group_info_forbidden_speech_title(),
                                   s->chat_group_info_forbidden_speech_tip(), switchCard);
    row->setObjectName(QStringLiteral("setGroupProhibitMsgAll"));
    // The row only adds the texts around the switch; the switch itself is kept because rebuild and
    // the click handler set it.
    m_switch = row->toggle();
    group_admin::cardColumn(switchCard)->addWidget(row);
    body->addWidget(switchCard);
    body->addWidget(group_admin::caption(s->chat_group_info_forbidden_speech_name(), m_content));
    QWidget *listCard = group_admin::card(m_content, 0);
    QVBoxLayout *rows = group_admin::cardColumn(listCard);
    rows->setContentsMargins(0, 4, 0, 4);
    m_addRow = new GroupAddRow(QStringLiteral("assets/images/chat/icon_tjgly.png"),
                               s->chat_group_info_add_forbidden_speech(), listCard);
    m_addRow->setObjectName(QStringLiteral("setGroupProhibitMsgAdd"));
    rows->addWidget(m_addRow);
    const group_admin::MemberActionList list =
        group_admin::memberActionList(this, listCard, QStringLiteral("setGroupProhibitMsgList"),
                                      QStringLiteral("unmute"), s->chat_group_info_remove_forbidden_speech(),
                                      [this](const GroupMemberInfoEntity &member) { prohibitMsg(member); });
    m_model = list.model;
    m_delegate = list.delegate;
    m_view = list.view;
    rows->addWidget(m_view);
    // Takes the free height but stays at its preferred size at the top, so the card follows the
    // number of muted members.
    body->addWidget(listCard, 1, Qt::AlignTop);
    column->addWidget(m_content, 1);

    // clicked comes from the user and, unlike toggled, is not emitted by setChecked. The
    // setChecked calls in rebuild and setPersonProhibitMsg therefore send no request. The argument
    // is the state after the click.
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) { setPersonProhibitMsg(on); });
    connect(m_addRow, &QAbstractButton::clicked, this, [this] {
        // Checked at the click, since another group may have been opened after this page was
        // built.
        if (!group_admin::isOpenGroup(m_groupId))
            return;
        MemberGroupArguments arguments;
        arguments.useType = MemberGroupArguments::muteMembers;
        arguments.gId = m_groupId;
        startDetached(RouterManager::navigateTo(this, new MemberGroup(QVariant::fromValue(arguments))),
                      "SetGroupProhibitMsg.muteMembers");
    });
    connect(&GroupVm::instance(), &GroupVm::changed, this, &SetGroupProhibitMsg::rebuild);
    // Fills the page for the first time; the connection above covers only later changes.
    rebuild();
}

void SetGroupProhibitMsg::rebuild()
{
    const bool open = group_admin::isOpenGroup(m_groupId);
    m_content->setVisible(open);
    const GroupVm &vm = GroupVm::instance();
    // The test of open comes first because groupInfo() is dereferenced right after it. Only "1"
    // shows the switch on; "2", an empty value or a missing one shows it off.
    m_switch->setChecked(open &&
                         vm.groupInfo()->allPersonProhibitMsg.value_or(QString()) == QLatin1String("1"));
    m_model->setMembers(open ? vm.muteList() : QList<GroupMemberInfoEntity>());
    m_view->updateGeometry();
}

// Turning on runs like this: the click sets the switch on, it is put back to off here, "1" is
// sent, and the switch goes on when rebuild finds "1" in the reloaded record.
void SetGroupProhibitMsg::setPersonProhibitMsg(bool on)
{
    // Either way the switch shows off now: turned off that is the new value, turned on it waits for the
    // reloaded record.
    m_switch->setChecked(false);
    if (!group_admin::isOpenGroup(m_groupId)) {
        // No request is sent for a group that is not open; rebuild brings the switch, the rows and
        // the visibility back in line.
        rebuild();
        return;
    }
    startDetached(sendAllMute(on), "SetGroupProhibitMsg.setPersonProhibitMsg");
}

// Despite its name this lifts a member's mute. The row stays until rebuild gets a muteList without
// that member.
void SetGroupProhibitMsg::prohibitMsg(const GroupMemberInfoEntity &member)
{
    if (!group_admin::isOpenGroup(m_groupId))
        return;
    startDetached(sendUnmute(member), "SetGroupProhibitMsg.prohibitMsg");
}

// self is needed because, unlike sendUnmute, this coroutine goes back to the page after the wait,
// to restore the switch on a refusal.
QCoro::Task<void> SetGroupProhibitMsg::sendAllMute(bool on)
{
    QPointer<SetGroupProhibitMsg> self(this);
    const QString gid = m_groupId;
    // An all-member change passes an empty member list and puts its value third, "1" for on and
    // "2" for off. sendUnmute names a member, leaves the third argument empty and fills the
    // fourth.
    auto sending =
        ApiGroup::instance().muteMember(gid, {}, on ? QStringLiteral("1") : QStringLiteral("2"), QString());
    const BaseResponse reply = co_await std::move(sending);
    // Success needs no live page, as the toast and the reload use only gid and shared instances.
    // If turning off is refused, the record still holds "1", so the rebuild below puts the switch
    // back on.
    if (reply.isSuccess()) {
        IMToast::showDetached(S::current()->contact_group_operate_success());
        startDetached(GroupVm::instance().updateGroupInfo(gid), "GroupVm.updateGroupInfo");
    } else if (self) {
        // Refused: the switch shows the unchanged record's value again.
        self->rebuild();
    }
}

// The member is copied into the coroutine, since the reference given to prohibitMsg need not last
// until the reply. The page is not used after the wait.
QCoro::Task<void> SetGroupProhibitMsg::sendUnmute(GroupMemberInfoEntity member)
{
    const QString gid = m_groupId;
    auto sending = ApiGroup::instance().muteMember(
        gid, {OperateGroupEntity{member.nickname.value_or(QString()), member.uid()}}, QString(),
        QStringLiteral("2"));
    const BaseResponse reply = co_await std::move(sending);
    if (!reply.isSuccess())
        co_return;
    // The member list and the group record are loaded by separate calls, so both are refreshed;
    // their order of completion does not matter.
    startDetached(GroupVm::instance().getGroupMemberList(gid), "GroupVm.getGroupMemberList");
    startDetached(GroupVm::instance().updateGroupInfo(gid), "GroupVm.updateGroupInfo");
    IMToast::showDetached(S::current()->contact_group_operate_success());
}
