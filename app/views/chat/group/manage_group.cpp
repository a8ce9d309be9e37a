/*
 * Builds a settings page with one block for admins and one for the owner, and lets the shared
 * GroupVm decide what is visible. The constructor creates every row once; rebuild then only shows,
 * hides and refills them, at construction and after each GroupVm::changed. A switch click runs
 * through setVerify or setPrivacyGroups into a detached coroutine that sends the request and then
 * reloads the record or restores the switch. The other rows open pages through openPage, except
 * the disband row, which asks first and then runs dissolve. Coroutines hold the page in a
 * QPointer, because it can be destroyed while a reply is awaited.
 */
#include "app/views/chat/group/manage_group.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

#include "app/components/confirm_dialog.h"
#include "app/event/close_group_info_event.h"
#include "app/event/event_bus.h"
#include "app/main.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/views/chat/entity/member_group_arguments.h"
#include "app/views/chat/group/api_group.h"
#include "app/views/chat/group/apply_group_member.h"
#include "app/views/chat/group/group_admin_widgets.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/chat/group/member_group.h"
#include "app/views/chat/group/set_group_admin.h"
#include "app/views/chat/group/set_group_prohibit_msg.h"
#include "app/views/chat/widget/chat_setting_switch.h"
#include "app/views/message/session_vm.h"
#include "app/views/my/set/widgets/settings_row.h"
#include "l10n/s.h"

namespace {

// The record stores both switches as text, and only this exact value counts as on. A missing value
// or "2" reads as off.
const QString kManageGroupOn = QStringLiteral("1");
// Used only for the "2/3" text on the admin row. The refusal of further admins sits in
// MemberGroup::addAdmins with its own constant, so changing the limit means changing both.
constexpr int kManageGroupMaxAdmins = 3;
constexpr int kManageGroupClosedByMe = 1;

// Packs the job and the group id into the one QVariant that MemberGroup unpacks again. The page
// comes back without a parent, so the caller has to hand it on or delete it; openPage does one or
// the other.
QWidget *manageGroupMemberPicker(int useType, const QString &gid)
{
    MemberGroupArguments arguments;
    arguments.useType = useType;
    arguments.gId = gid;
    return new MemberGroup(QVariant::fromValue(arguments));
}

} // namespace

// The argument is moved into m_argument first and the group id is then read from that member. This
// relies on m_argument being declared before m_groupId in the class, since members are initialised
// in declaration order.
ManageGroup::ManageGroup(std::optional<QVariant> argument, QWidget *parent)
    : SettingsScrollPage(S::current()->chat_group_info_manage(), QMargins(15, 0, 15, 15), parent),
      m_argument(std::move(argument)), m_groupId(group_admin::groupIdOf(m_argument))
{
    setObjectName(QStringLiteral("ManageGroup"));
    group_admin::loadIcons();
    const S *s = S::current();

    // Owner and admins: join approval with its request list, and the mute page.
    m_adminPart = new QWidget(content());
    auto *adminColumn = new QVBoxLayout(m_adminPart);
    adminColumn->setContentsMargins(0, 0, 0, 0);
    adminColumn->setSpacing(0);
    adminColumn->addWidget(group_admin::caption(s->chat_group_info_group_management(), m_adminPart));
    QWidget *approvalCard = group_admin::card(m_adminPart);
    m_approval =
        new GroupSwitchRow(s->chat_group_info_approval(), s->chat_group_info_approval_tip(), approvalCard);
    m_approval->setObjectName(QStringLiteral("manageGroupApproval"));
    group_admin::cardColumn(approvalCard)->addWidget(m_approval);
    // Kept as a member, unlike the other dividers, because rebuild hides it together with the
    // requests row when approval is off.
    m_requestsDivider = group_admin::divider(approvalCard);
    group_admin::cardColumn(approvalCard)->addWidget(m_requestsDivider);
    m_requestsRow = new SettingsRow(s->chat_group_info_approval_tip_1(), true, approvalCard);
    m_requestsRow->setObjectName(QStringLiteral("manageGroupRequests"));
    group_admin::cardColumn(approvalCard)->addWidget(m_requestsRow);
    adminColumn->addWidget(approvalCard);
    adminColumn->addWidget(group_admin::caption(s->chat_group_info_forbidden_speech(), m_adminPart));
    QWidget *muteCard = group_admin::card(m_adminPart);
    m_muteRow = new SettingsRow(s->chat_group_info_forbidden_speech(), true, muteCard);
    m_muteRow->setObjectName(QStringLiteral("manageGroupMute"));
    group_admin::cardColumn(muteCard)->addWidget(m_muteRow);
    adminColumn->addWidget(muteCard);
    column()->addWidget(m_adminPart);

    // The owner alone: member management, transfer and dissolution.
    m_ownerPart = new QWidget(content());
    auto *ownerColumn = new QVBoxLayout(m_ownerPart);
    ownerColumn->setContentsMargins(0, 0, 0, 0);
    ownerColumn->setSpacing(0);
    ownerColumn->addWidget(group_admin::caption(s->chat_group_info_people_admin(), m_ownerPart));
    QWidget *membersCard = group_admin::card(m_ownerPart);
    QVBoxLayout *members = group_admin::cardColumn(membersCard);
    m_adminRow = new SettingsRow(s->chat_group_info_set_admin(), true, membersCard);
    m_adminRow->setObjectName(QStringLiteral("manageGroupSetAdmin"));
    members->addWidget(m_adminRow);
    members->addWidget(group_admin::divider(membersCard));
    m_removeRow = new SettingsRow(s->chat_group_info_remove_admin(), true, membersCard);
    m_removeRow->setObjectName(QStringLiteral("manageGroupRemoveMembers"));
    members->addWidget(m_removeRow);
    members->addWidget(group_admin::divider(membersCard));
    m_privacy = new GroupSwitchRow(s->chat_group_info_privacy_groups(), QString(), membersCard);
    m_privacy->setObjectName(QStringLiteral("manageGroupPrivacy"));
    // This row has no explanation text, so the empty hint label is hidden.
    m_privacy->hintLabel()->hide();
    members->addWidget(m_privacy);
    ownerColumn->addWidget(membersCard);
    ownerColumn->addSpacing(15);
    QWidget *transferCard = group_admin::card(m_ownerPart);
    m_transferRow = new SettingsRow(s->chat_group_info_transfer(), true, transferCard);
    m_transferRow->setObjectName(QStringLiteral("manageGroupTransfer"));
    group_admin::cardColumn(transferCard)->addWidget(m_transferRow);
    ownerColumn->addWidget(transferCard);
    ownerColumn->addSpacing(15);
    QWidget *disbandCard = group_admin::card(m_ownerPart);
    auto *disband = new GroupAddRow(QStringLiteral("assets/images/chat/icon_disband_group.png"),
                                    s->chat_group_info_disband(), disbandCard);
    disband->setObjectName(QStringLiteral("manageGroupDisband"));
    // The value is read as ARGB: alpha FF, red F5, green 3F, blue 3F, which is an opaque red.
    disband->setTextColour(QColor::fromRgba(0xFFF53F3F));
    disband->setLeftInset(0);
    m_disbandRow = disband;
    group_admin::cardColumn(disbandCard)->addWidget(disband);
    ownerColumn->addWidget(disbandCard);
    column()->addWidget(m_ownerPart);
    // The stretch takes the spare height, so the cards stay together at the top even when one of
    // the parts is hidden.
    column()->addStretch(1);

    // The switches are wired to clicked and not to toggled: setChecked does not emit clicked, so
    // rebuild can set the positions without sending a request back to the service.
    connect(m_approval->toggle(), &QAbstractButton::clicked, this, [this](bool on) { setVerify(on); });
    connect(m_privacy->toggle(), &QAbstractButton::clicked, this, [this](bool on) { setPrivacyGroups(on); });
    connect(m_requestsRow, &QAbstractButton::clicked, this,
            [this] { openPage(new ApplyGroupMember(QVariant(m_groupId)), "ManageGroup.openApprovals"); });
    connect(m_muteRow, &QAbstractButton::clicked, this,
            [this] { openPage(new SetGroupProhibitMsg(QVariant(m_groupId)), "ManageGroup.openMute"); });
    connect(m_adminRow, &QAbstractButton::clicked, this,
            [this] { openPage(new SetGroupAdmin(QVariant(m_groupId)), "ManageGroup.openAdmins"); });
    // Removal and transfer share the same picker page; only the use type tells it which title,
    // selection mode and request to apply.
    connect(m_removeRow, &QAbstractButton::clicked, this, [this] {
        openPage(manageGroupMemberPicker(MemberGroupArguments::removeMembers, m_groupId),
                 "ManageGroup.removeMembers");
    });
    connect(m_transferRow, &QAbstractButton::clicked, this, [this] {
        openPage(manageGroupMemberPicker(MemberGroupArguments::transferOwner, m_groupId),
                 "ManageGroup.transferOwner");
    });
    connect(m_disbandRow, &QAbstractButton::clicked, this, &ManageGroup::dissolutionGroup);
    // With this page as the receiver, Qt drops the connection when the page is destroyed, so the
    // longer-lived GroupVm never calls into a deleted page.
    connect(&GroupVm::instance(), &GroupVm::changed, this, &ManageGroup::rebuild);
    // The first fill cannot wait for a notification: until rebuild has run, neither part has been
    // hidden from a user without the rights for it.
    rebuild();
}

ChatSettingSwitch *ManageGroup::approvalSwitch() const
{
    return m_approval->toggle();
}

ChatSettingSwitch *ManageGroup::privacySwitch() const
{
    return m_privacy->toggle();
}

// Derives everything shown from GroupVm and keeps no copy, so it can be called at any time and as
// often as needed. The owner sees both parts, an admin only the first, and an ordinary member
// neither.
void ManageGroup::rebuild()
{
    const bool open = group_admin::isOpenGroup(m_groupId);
    const GroupVm &vm = GroupVm::instance();
    const QString me = UserInfoVm::instance().currentUser().uid();
    // The check for an empty uid matters: without it, a missing own uid and a record without an
    // owner would compare as equal empty strings and show the owner's part. The record is read
    // only after open has been tested.
    const bool owner = open && !me.isEmpty() && vm.groupInfo()->g_owner_user_uid.value_or(QString()) == me;
    const bool admin = open && (owner || vm.amAdmin());
    m_adminPart->setVisible(admin);
    m_ownerPart->setVisible(owner);
    // Everything below dereferences the record unchecked and relies on open to mean that it is
    // loaded.
    if (!open)
        return;
    const GroupInfoEntity &record = *vm.groupInfo();
    const bool approval = record.groupingVerification.value_or(QString()) == kManageGroupOn;
    // This also undoes a position that setVerify showed early and the service then refused.
    m_approval->toggle()->setChecked(approval);
    m_requestsDivider->setVisible(approval);
    m_requestsRow->setVisible(approval);
    m_privacy->toggle()->setChecked(record.privacyGroups.value_or(QString()) == kManageGroupOn);
    // Shows the used and the possible number of admins, for example "2/3" with two entries in the
    // admin list.
    m_adminRow->setValue(QString::number(vm.adminList().size()) + QLatin1Char('/') +
                         QString::number(kManageGroupMaxAdmins));
}

// Takes over the page it is given. Callers build the page before this check runs, so when the
// group is no longer the open one the page has to be deleted here, as it has no parent to do it.
void ManageGroup::openPage(QWidget *page, const char *what)
{
    if (!group_admin::isOpenGroup(m_groupId)) {
        delete page;
        return;
    }
    startDetached(RouterManager::navigateTo(this, page), what);
}

// When the group is no longer the open one nothing is sent, and rebuild hides both parts instead.
void ManageGroup::setVerify(bool on)
{
    if (!group_admin::isOpenGroup(m_groupId)) {
        rebuild();
        return;
    }
    // Needed for callers other than the switch itself, so that the position matches the request in
    // flight. It emits no clicked signal and so does not come back here.
    m_approval->toggle()->setChecked(on);
    startDetached(sendVerify(on), "ManageGroup.setVerify");
}

void ManageGroup::setPrivacyGroups(bool on)
{
    if (!group_admin::isOpenGroup(m_groupId)) {
        rebuild();
        return;
    }
    m_privacy->toggle()->setChecked(on);
    startDetached(sendPrivacyGroups(on), "ManageGroup.setPrivacyGroups");
}

// Only the refusal path touches the page. On success the toast and the reload use nothing but the
// copied group id, so they run even if the page was closed in the meantime.
QCoro::Task<void> ManageGroup::sendVerify(bool on)
{
    QPointer<ManageGroup> self(this);
    const QString gid = m_groupId;
    // The request wants a number, 1 for on and 2 for off, while the record is compared with the
    // text "1".
    auto sending = ApiGroup::instance().setVerification(gid, on ? 1 : 2);
    const BaseResponse reply = co_await std::move(sending);
    if (reply.isSuccess()) {
        IMToast::showDetached(S::current()->contact_group_operate_success());
        startDetached(GroupVm::instance().updateGroupInfo(gid), "GroupVm.updateGroupInfo");
    } else if (self) {
        // Refused: the switch shows the record's value again (the pipeline showed the service's message).
        self->rebuild();
    }
}

// Follows the same course as sendVerify, except that the request takes the switch position as a
// bool.
QCoro::Task<void> ManageGroup::sendPrivacyGroups(bool on)
{
    QPointer<ManageGroup> self(this);
    const QString gid = m_groupId;
    auto sending = ApiGroup::instance().setPrivacyGroups(gid, on);
    const BaseResponse reply = co_await std::move(sending);
    if (reply.isSuccess()) {
        IMToast::showDetached(S::current()->contact_group_operate_success());
        startDetached(GroupVm::instance().updateGroupInfo(gid), "GroupVm.updateGroupInfo");
    } else if (self) {
        self->rebuild();
    }
}

// Only opens the dialog and returns; the request starts from the confirm callback.
void ManageGroup::dissolutionGroup()
{
    if (!group_admin::isOpenGroup(m_groupId))
        return;
    QPointer<ManageGroup> self(this);
    // The callback needs the dialog that open returns only after the callback has been made. Both
    // therefore share this box, which is filled by the assignment once the dialog exists. The
    // inner QPointer turns null if the dialog is destroyed first.
    auto dialog = std::make_shared<QPointer<ConfirmDialog>>();
    *dialog = ConfirmDialog::open(this, S::current()->group_disband_dialog_tip(),
                                  [self, dialog]() -> QCoro::Task<bool> {
                                      // The dialog goes first: nothing of the group it asks about stays on
                                      // screen.
                                      if (*dialog)
                                          (*dialog)->dismiss();
                                      // The page may have gone while the dialog was up, and
                                      // dissolve is a member, so nothing is sent without it.
                                      if (!self)
                                          co_return false;
                                      auto dissolving = self->dissolve();
                                      co_await std::move(dissolving);
                                      // The dialog has already been dismissed above, so the result
                                      // does not need to ask for it to be closed.
                                      co_return false;
                                  });
}

// Sends the request and, on success, clears the group from the group list, the sessions and the
// open pages. On failure it changes nothing and returns false.
QCoro::Task<bool> ManageGroup::dissolve()
{
    QPointer<ManageGroup> self(this);
    const QString gid = m_groupId;
    // The request carries the name as well as the id. The name is taken from the open record only
    // if that record is this group; otherwise it stays empty and no other group's name is sent.
    const QString name = GroupVm::instance().groupInfo() && GroupVm::instance().groupInfo()->gid() == gid
                             ? GroupVm::instance().groupInfo()->g_name.value_or(QString())
                             : QString();
    auto sending = ApiGroup::instance().dissolutionGroup(name, gid);
    const BaseResponse reply = co_await std::move(sending);
    if (!reply.isSuccess())
        co_return false;
    IMToast::showDetached(S::current()->contact_group_operate_success());
    // These steps use the copied id and run even without the page. Only leaving the pages below
    // depends on it, because the navigator is looked up from the page.
    startDetached(GroupVm::instance().removeGroup(gid), "GroupVm.removeGroup");
    startDetached(SessionVm::instance().deleteSession(gid, 2), "SessionVm.deleteSession");
    app_main::eventBus().fire(CloseGroupInfoEvent{gid, kManageGroupClosedByMe});
    // Every page of the dissolved group leaves: back to the first page of this page's navigator.
    if (self) {
        if (Navigator *navigator = Navigator::maybeOf(self))
            navigator->popUntil([](QWidget *) { return false; });
    }
    co_return true;
}
