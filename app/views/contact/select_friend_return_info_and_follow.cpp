/*
 * Builds the friends-and-follows picker by reusing the friend picker's options and replacing only
 * their loader, so confirming stays with the base class; the loader asks the shared picker model
 * to refill itself.
 */
#include "app/views/contact/select_friend_return_info_and_follow.h"

#include "app/views/contact/select_friend.h"
#include "app/views/contact/vm/search_user_vm.h"

namespace {

PeoplePickerPage::Options followPickerOptions()
{
    PeoplePickerPage::Options options = SelectFriend::friendOptions();
    options.build = [] { return SearchUserVm::instance().getSearchUserAndFlooowList(); };
    return options;
}

} // namespace

SelectFriendReturnInfoAndFollow::SelectFriendReturnInfoAndFollow(QWidget *parent)
    : SelectFriendReturnInfo(followPickerOptions(), parent)
{
    setObjectName(QStringLiteral("SelectFriendReturnInfoAndFollow"));
}
