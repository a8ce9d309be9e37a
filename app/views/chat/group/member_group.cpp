/*
 * Turns the shared people picker into pages for several group jobs, chosen by the use type in the
 * route argument. optionsFor sets up the title, the list and the selection mode before the base
 * page is built; submit later turns the ticked rows into picks and sends them to the method for
 * that job. Mention and red packet answer the picks to the caller through finish, while the others
 * send a request and reload shared state in GroupVm or SearchUserVm. The page can close during any
 * wait, so the coroutines check a QPointer before touching it again.
 */
#include "app/views/chat/group/member_group.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/components/confirm_dialog.h"
#include "app/provider/user_info_vm.h"
#include "app/styles/f_style.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/views/chat/group/api_group.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/chat/red/red_envelope_select_result.h"
#include "app/views/contact/entity/operate_group_entity.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/contact/vm/search_user_vm.h"
#include "l10n/s.h"

namespace {

// At most this many admins besides the owner's own mark.
constexpr int kMemberGroupMaxAdmins = 3;
constexpr int kMemberGroupAtAllHeight = 50;

// A missing argument or one of another type is not an error: it yields default arguments. The
// constructor uses this twice, so it must not change what it is given.
MemberGroupArguments memberGroupArgumentsOf(const std::optional<QVariant> &argument)
{
    if (argument && argument->canConvert<MemberGroupArguments>())
        return argument->value<MemberGroupArguments>();
    return MemberGroupArguments{};
}

// Converts picks to the entity that the admin and mute requests take, keeping their order.
QList<OperateGroupEntity> memberGroupPersons(const QList<CreateGroupEntity> &picks)
{
    QList<OperateGroupEntity> persons;
    for (const CreateGroupEntity &pick : picks)
        persons.append(OperateGroupEntity{pick.nickname, pick.userId});
    return persons;
}

// Can be empty, so callers test for that before comparing it with an owner uid that may be missing
// too.
QString memberGroupOwnUid()
{
    return UserInfoVm::instance().currentUser().uid();
}

} // namespace

// Viewing and unknown use types share the default title, matching optionsFor, which treats both as
// a plain member list.
QString MemberGroup::titleFor(int useType)
{
    S *s = S::current();
    switch (useType) {
    case MemberGroupArguments::inviteFriends:
        return s->chat_group_info_group_member_title_3();
    case MemberGroupArguments::removeMembers:
        return s->chat_group_info_group_member_title_2();
    case MemberGroupArguments::addAdmins:
        return s->chat_group_info_add_admin();
    case MemberGroupArguments::muteMembers:
        return s->chat_group_info_add_forbidden_speech();
    case MemberGroupArguments::transferOwner:
        return s->chat_group_info_transfer();
    case MemberGroupArguments::mention:
        return s->chat_group_info_at_title();
    case MemberGroupArguments::redPacketClaimer:
        return s->z_send_red_tip_8();
    default:
        return s->chat_group_info_group_member_title_1();
    }
}

// Static because it runs in the constructor's initialiser list, before the base class exists. For
// the same reason the page pointer may only be stored in a callback here, not used.
PeoplePickerPage::Options MemberGroup::optionsFor(const MemberGroupArguments &arguments, MemberGroup *page)
{
    Options options;
    const int use = arguments.useType;
    const QString gId = arguments.gId;
    options.title = titleFor(use);
    options.letters = true;
    // A group has one new owner and a red packet one claimer, so these two uses allow a single
    // tick; submit then takes the first pick.
    options.multiSelect =
        use != MemberGroupArguments::transferOwner && use != MemberGroupArguments::redPacketClaimer;
    switch (use) {
    case MemberGroupArguments::inviteFriends:
        // This call returns nothing to await, so a small coroutine wraps it to fit the task that
        // build has to return.
        options.build = []() -> QCoro::Task<void> {
            SearchUserVm::instance().getInviteFriendList();
            co_return;
        };
        break;
    case MemberGroupArguments::addAdmins:
    case MemberGroupArguments::muteMembers:
        // The id is captured by value because the callback runs after this function, and its local
        // copy, are gone.
        options.build = [gId]() { return SearchUserVm::instance().getGroupMemberList(gId, false, false); };
        break;
    case MemberGroupArguments::removeMembers:
    case MemberGroupArguments::transferOwner:
    case MemberGroupArguments::mention:
    case MemberGroupArguments::redPacketClaimer:
        options.build = [gId]() { return SearchUserVm::instance().getGroupMemberList(gId, true, false); };
        break;
    // The plain view has no action button and no ticks. An unknown use type ends here as well, and
    // submit ignores both.
    default:
        options.build = [gId]() { return SearchUserVm::instance().getGroupMemberList(gId, true, true); };
        options.hasAction = false;
        options.selectable = false;
        options.gId = gId;
        break;
    }
    if (use == MemberGroupArguments::removeMembers)
        options.actionText = S::current()->remove();

    // The everyone row of a mention, for the group's owner only.
    const std::optional<GroupInfoEntity> &info = GroupVm::instance().groupInfo();
    // Ownership counts only with a known uid; otherwise an empty uid would match a record that has
    // no owner set and offer the everyone row to anybody.
    const QString own = memberGroupOwnUid();
    const bool owner = info && !own.isEmpty() && info->g_owner_user_uid.value_or(QString()) == own;
    if (use == MemberGroupArguments::mention && owner) {
        options.rowAboveList = [page](QWidget *parent) -> QWidget * {
            auto *row = new QPushButton(S::current()->chat_group_info_at_all(), parent);
            row->setObjectName(QStringLiteral("memberGroupAtAll"));
            row->setFlat(true);
            row->setCursor(Qt::PointingHandCursor);
            row->setFixedHeight(kMemberGroupAtAllHeight);
            const AppTheme theme = ThemeManager::currentOrFallbackTheme();
            // The first arg call fills %1 with the card colour and %2 with the text colour; the
            // second fills the remaining %3 with the font size rounded to whole pixels.
            row->setStyleSheet(QStringLiteral("QPushButton{text-align:left;padding-left:15px;border:none;"
                                              "background:%1;color:%2;font-size:%3px;}")
                                   .arg(theme.card.name(QColor::HexRgb),
                                        ThemeManager::currentTextColor().name(QColor::HexRgb))
                                   .arg(qRound(FStyle::fontSize16())));
            // The click goes straight to atAllMember and closes the page, regardless of what is
            // ticked in the list.
            QObject::connect(row, &QPushButton::clicked, page, &MemberGroup::atAllMember);
            return row;
        };
    }
    return options;
}

// The argument is read twice because the base class is built before m_arguments exists. The first
// reading only borrows it; the move into m_argument comes after the base, and m_arguments is then
// read from the member.
MemberGroup::MemberGroup(std::optional<QVariant> argument, QWidget *parent)
    : PeoplePickerPage(optionsFor(memberGroupArgumentsOf(argument), this), parent),
      m_argument(std::move(argument)), m_arguments(memberGroupArgumentsOf(m_argument))
{
    setObjectName(QStringLiteral("MemberGroup"));
}

MemberGroup::~MemberGroup() = default;

ConfirmDialog *MemberGroup::reasonDialog() const
{
    return m_reasonDialog;
}

QLineEdit *MemberGroup::reasonField() const
{
    return m_reasonField;
}

ConfirmDialog *MemberGroup::transferDialog() const
{
    return m_transferDialog;
}

// Friends are passed on under the remark name the user gave them. A friend with nickname "Ann" and
// remark "Sis" becomes "Sis", and without a remark stays "Ann". In the other uses the row's own
// nickname is taken.
QList<CreateGroupEntity> MemberGroup::picks() const
{
    const bool friendRows = m_arguments.useType == MemberGroupArguments::inviteFriends;
    QList<CreateGroupEntity> out;
    for (const SearchUserRecord &entry : ticked()) {
        QString nickname = entry->nickname;
        if (friendRows) {
            if (auto shown = FriendVm::instance().getFriendRemarkName(entry->fakeUid))
                nickname = *shown;
        }
        out.append(CreateGroupEntity{nickname, entry->fakeUid});
    }
    return out;
}

// Answers a list with a single entry so that the caller receives the same type as for an ordinary
// mention and tells everyone apart by the id "-1".
void MemberGroup::atAllMember()
{
    finish(QVariant::fromValue(QList<CreateGroupEntity>{
        CreateGroupEntity{S::current()->chat_group_info_at_all(), QStringLiteral("-1")}}));
}

// Runs the job for the current picks. Viewing and unknown uses end before the empty check, so they
// do not show the toast about missing people.
QCoro::Task<void> MemberGroup::submit()
{
    const int use = m_arguments.useType;
    if (use == MemberGroupArguments::viewMembers || !MemberGroupArguments::isKnownUse(use))
        co_return;
    const QList<CreateGroupEntity> chosen = picks();
    // The single-pick jobs below call first(), which needs a list with at least one entry.
    if (chosen.isEmpty()) {
        IMToast::showDetached(S::current()->contact_invite_no_people());
        co_return;
    }
    switch (use) {
    case MemberGroupArguments::inviteFriends:
        co_await invite(chosen);
        break;
    case MemberGroupArguments::removeMembers:
        co_await remove(chosen);
        break;
    case MemberGroupArguments::addAdmins:
        co_await addAdmins(chosen);
        break;
    case MemberGroupArguments::muteMembers:
        co_await mute(chosen);
        break;
    case MemberGroupArguments::transferOwner:
        // Not awaited: this only opens the dialog, and submit ends while the user is still
        // deciding.
        confirmTransfer(chosen.first());
        break;
    case MemberGroupArguments::mention:
        finish(QVariant::fromValue(chosen));
        break;
    case MemberGroupArguments::redPacketClaimer:
        finish(QVariant::fromValue(RedEnvelopeSelectResult{chosen.first().userId, chosen.first().nickname}));
        break;
    default:
        break;
    }
}

// Copies the id before the first wait and afterwards uses only the shared GroupVm, so it can
// finish even if the page is destroyed midway. Callers check their own pointer when it returns.
QCoro::Task<void> MemberGroup::reloadGroup()
{
    const QString gId = m_arguments.gId;
    co_await GroupVm::instance().getGroupMemberList(gId);
    co_await GroupVm::instance().updateGroupInfo(gId);
}

// Decides between inviting directly and asking for a reason first. The record is requested anew,
// so the approval setting and the owner do not come from the copy in GroupVm; the admin right
// still does.
QCoro::Task<void> MemberGroup::invite(QList<CreateGroupEntity> chosen)
{
    QPointer<MemberGroup> self(this);
    const QString gId = m_arguments.gId;
    const BaseResponse fresh = co_await ApiGroup::instance().queryGroupInfo(gId, true);
    if (!self)
        co_return;
    const ApiResult<GroupInfoEntity> record = fresh.read<GroupInfoEntity>(ReadMode::tolerant);
    if (!record.value)
        co_return; // the record's failure shows nothing
    const QString own = memberGroupOwnUid();
    const bool approval = record.value->groupingVerification.value_or(QString()) == QLatin1String("1");
    const bool owner = !own.isEmpty() && record.value->g_owner_user_uid.value_or(QString()) == own;
    // All three must hold for the reason dialog. With approval "1" a plain member gets the dialog,
    // while the owner and admins invite at once; with any other value everybody does.
    if (approval && !owner && !GroupVm::instance().amAdmin()) {
        showReasonDialog(chosen);
        co_return;
    }
    co_await inviteGroup(chosen, true);
}

// The picks are taken by value because the reason dialog starts this detached, and its callback
// may be gone before the reply arrives. On failure the page stays open with its ticks.
QCoro::Task<void> MemberGroup::inviteGroup(QList<CreateGroupEntity> chosen, bool reload, QString content)
{
    QPointer<MemberGroup> self(this);
    const QString gId = m_arguments.gId;
    const BaseResponse response =
        co_await ApiGroup::instance().inviteGroup(gId, chosen, QStringLiteral("0"), content);
    if (!self || !response.isSuccess())
        co_return;
    if (reload) {
        co_await reloadGroup();
        // The reload waits as well, so the earlier check of the page no longer holds and has to be
        // repeated.
        if (!self)
            co_return;
    }
    IMToast::showDetached(S::current()->contact_invite_group_success());
    finish();
}

// Builds the dialog by hand to get an input line into it. The field is created first because the
// confirm callback captures it, through a QPointer since the dialog may delete it.
void MemberGroup::showReasonDialog(const QList<CreateGroupEntity> &chosen)
{
    QPointer<MemberGroup> self(this);
    auto *field = new QLineEdit;
    auto *dialog = new ConfirmDialog(
        S::current()->chat_group_info_approval_tip_3(), [self, chosen, field = QPointer<QLineEdit>(field)]() {
            // The invitation goes on by itself; the dialog closes at once.
            if (self)
                startDetached(self->inviteGroup(chosen, false, field ? field->text() : QString()),
                              "MemberGroup.inviteGroup");
            // The outer callback is an ordinary function that reads its captures right away; only
            // this inner lambda, which captures nothing, is a coroutine. Its result is true
            // whatever becomes of the invitation.
            return []() -> QCoro::Task<bool> { co_return true; }();
        });
    dialog->setTitle(S::current()->chat_group_info_approval_tip_2());
    field->setObjectName(QStringLiteral("memberGroupReason"));
    field->setPlaceholderText(S::current()->chat_group_info_approval_tip_4());
    field->setFixedHeight(36);
    // The line sits under the explanation, above the buttons.
    if (auto *outer = qobject_cast<QVBoxLayout *>(dialog->layout())) {
        // Depends on the dialog's layout being a vertical box whose first item is another vertical
        // box. If the dialog is laid out differently, the field is not placed here.
        if (auto *column = qobject_cast<QVBoxLayout *>(outer->itemAt(0)->layout()))
            column->addWidget(field);
    }
    // Adding the field to an installed layout gives it a parent. If that did not happen, the
    // dialog adopts it so that it is still deleted along with the dialog.
    if (!field->parent())
        field->setParent(dialog);
    m_reasonDialog = dialog;
    m_reasonField = field;
    startDetached(ConfirmDialog::show(this, dialog), "MemberGroup.reasonDialog");
}

// Unlike the other requests this one leaves the page open: the removed people are taken out of the
// shared member list, and then the group record is refreshed.
QCoro::Task<void> MemberGroup::remove(QList<CreateGroupEntity> chosen)
{
    QPointer<MemberGroup> self(this);
    const QString gId = m_arguments.gId;
    const BaseResponse response = co_await ApiGroup::instance().deleteGroupPerson(gId, chosen);
    if (!self || !response.isSuccess())
        co_return;
    IMToast::showDetached(S::current()->contact_group_operate_success());
    SearchUserVm::instance().removeGroupMemberList(gId, chosen);
    co_await GroupVm::instance().updateGroupInfo(gId);
}

QCoro::Task<void> MemberGroup::addAdmins(QList<CreateGroupEntity> chosen)
{
    QPointer<MemberGroup> self(this);
    // With two admins one place remains, so picking two people gives 1 < 2 and is refused as a
    // whole with the number left; picking one goes through. The count comes from GroupVm as last
    // loaded.
    const int remaining = kMemberGroupMaxAdmins - int(GroupVm::instance().adminList().size());
    if (remaining < chosen.size()) {
        IMToast::showDetached(S::current()->contact_group_operate_admin_limit(remaining));
        co_return;
    }
    // The reference into GroupVm is used only before the wait; the name is copied and is empty
    // when no record is loaded.
    const std::optional<GroupInfoEntity> &info = GroupVm::instance().groupInfo();
    const QString groupName = info ? info->g_name.value_or(QString()) : QString();
    const BaseResponse response = co_await ApiGroup::instance().setGroupAdmin(
        groupName, m_arguments.gId, QStringLiteral("1"), memberGroupPersons(chosen));
    if (!self || !response.isSuccess())
        co_return;
    IMToast::showDetached(S::current()->contact_group_operate_success());
    // The lists are reloaded before the page closes, so the page underneath reappears with the new
    // admins already in GroupVm.
    co_await reloadGroup();
    if (self)
        finish();
}

// Same course as addAdmins, without a limit on the number of picks.
QCoro::Task<void> MemberGroup::mute(QList<CreateGroupEntity> chosen)
{
    QPointer<MemberGroup> self(this);
    const BaseResponse response = co_await ApiGroup::instance().muteMember(
        m_arguments.gId, memberGroupPersons(chosen), QString(), QStringLiteral("1"));
    if (!self || !response.isSuccess())
        co_return;
    IMToast::showDetached(S::current()->contact_group_operate_success());
    co_await reloadGroup();
    if (self)
        finish();
}

// The pick is a reference into the list held by submit, which ends before the user answers, so the
// callback keeps its own copy along with the group id.
void MemberGroup::confirmTransfer(const CreateGroupEntity &pick)
{
    QPointer<MemberGroup> self(this);
    const QString gId = m_arguments.gId;
    m_transferDialog = ConfirmDialog::open(
        this, S::current()->group_transfer_owner_dialog_tip(pick.nickname),
        [self, gId, pick]() -> QCoro::Task<bool> {
            // Read when the user confirms, not when the dialog opens, so the request names the
            // owner known at that moment.
            const std::optional<GroupInfoEntity> info = GroupVm::instance().groupInfo();
            // Reads one optional text of the record through a member pointer and gives an empty
            // string if either the record or that field is missing.
            const auto field = [&](const std::optional<QString> GroupInfoEntity::*key) {
                return info ? (*info.*key).value_or(QString()) : QString();
            };
            const BaseResponse response = co_await ApiGroup::instance().transferGroup(
                field(&GroupInfoEntity::g_name), gId, field(&GroupInfoEntity::g_owner_user_uid),
                field(&GroupInfoEntity::g_owner_name), pick.userId, pick.nickname);
            if (!response.isSuccess())
                co_return false; // the dialog stays for another try
            IMToast::showDetached(S::current()->contact_group_operate_success());
            // The transfer has already gone through at this point; a closed page only means there
            // is nothing left to finish.
            if (self)
                self->finish();
            co_return true;
        });
}
