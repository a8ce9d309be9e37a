/*
 * Offers the same rows as SelectFriend but sends no message: submit collects the nickname and id
 * of each ticked friend and hands the list to finish as the page's result.
 */
#include "app/views/contact/select_friend_return_info.h"

#include "app/utils/im_toast.h"
#include "app/views/contact/entity/select_user_return_entity.h"
#include "app/views/contact/select_friend.h"
#include "app/views/contact/vm/search_user_vm.h"
#include "l10n/s.h"

SelectFriendReturnInfo::SelectFriendReturnInfo(QWidget *parent)
    : SelectFriendReturnInfo(SelectFriend::friendOptions(), parent)
{
}

SelectFriendReturnInfo::SelectFriendReturnInfo(Options options, QWidget *parent)
    : PeoplePickerPage(std::move(options), parent)
{
    setObjectName(QStringLiteral("SelectFriendReturnInfo"));
}

QCoro::Task<void> SelectFriendReturnInfo::submit()
{
    if (SearchUserVm::instance().userList().isEmpty())
        co_return;
    QList<SelectUserReturnEntity> chosen;
    for (const SearchUserRecord &entry : ticked())
        chosen.append(SelectUserReturnEntity{entry->nickname, entry->fakeUid});
    if (chosen.isEmpty()) {
        IMToast::showDetached(S::current()->contact_select_friend_tip());
        co_return;
    }
    // The result is a QVariant holding QList<SelectUserReturnEntity>, so the receiver has to read
    // it as that type.
    finish(QVariant::fromValue(chosen));
}
