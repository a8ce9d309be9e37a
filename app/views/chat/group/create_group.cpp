/*
 * Sets up the shared people picker for starting a group and sends the chosen friends to the
 * service. The constructor turns the route argument into picker options, whose build step fills
 * SearchUserVm; submit reads the ticked entries back and closes the page once the group exists.
 */
#include "app/views/chat/group/create_group.h"

#include <QPointer>

#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/utils/im_toast.h"
#include "app/views/chat/group/api_group.h"
#include "app/views/contact/entity/create_group_entity.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/contact/vm/search_user_vm.h"
#include "l10n/s.h"

namespace {

// An absent argument, one that is no text and an empty one all come out as "nobody preselected".
std::optional<QString> createGroupSelectId(const std::optional<QVariant> &argument)
{
    if (!argument || !argument->canConvert<QString>())
        return std::nullopt;
    const QString uid = argument->toString();
    return uid.isEmpty() ? std::nullopt : std::optional<QString>(uid);
}

PeoplePickerPage::Options createGroupOptions(const std::optional<QVariant> &argument)
{
    PeoplePickerPage::Options options;
    options.title = S::current()->contact_create_group();
    options.letters = true;
    options.multiSelect = true;
    const std::optional<QString> selectId = createGroupSelectId(argument);
    // The id is captured by value because the picker keeps this function beyond the call that
    // makes it.
    options.build = [selectId]() -> QCoro::Task<void> {
        SearchUserVm::instance().getSearchUserList(selectId);
        co_return;
    };
    return options;
}

} // namespace

// The base class is initialised first, so createGroupOptions still sees the argument before it is
// moved into m_argument.
CreateGroup::CreateGroup(std::optional<QVariant> argument, QWidget *parent)
    : PeoplePickerPage(createGroupOptions(argument), parent), m_argument(std::move(argument))
{
    setObjectName(QStringLiteral("CreateGroup"));
}

QCoro::Task<void> CreateGroup::submit()
{
    const AuthedInfo &me = UserInfoVm::instance().currentUser();
    QList<CreateGroupEntity> members{CreateGroupEntity{me.nickname.value_or(QString()), me.uid()}};
    // Without friends there is nobody to start with: nothing is sent.
    if (SearchUserVm::instance().userList().isEmpty() || !ownsRows())
        co_return;
    // The friend's remark name goes out if there is one, otherwise the nickname. Two ticked
    // friends give a list of three, with the user at the front.
    for (const SearchUserRecord &entry : ticked()) {
        const QString shown =
            FriendVm::instance().getFriendRemarkName(entry->fakeUid).value_or(entry->nickname);
        members.append(CreateGroupEntity{shown, entry->fakeUid});
    }
    QPointer<CreateGroup> self(this);
    const BaseResponse response = co_await ApiGroup::instance().createGroup(members);
    if (!self || !response.isSuccess())
        co_return;
    // Only while the page is still its navigator's top route: a covered page neither toasts nor closes.
    Navigator *navigator = Navigator::maybeOf(self);
    if (!navigator || navigator->topWidget() != self)
        co_return;
    IMToast::showDetached(S::current()->contact_create_group_success());
    // Comes last, since the page is done with once it has closed.
    finish();
}
