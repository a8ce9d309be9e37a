/*
 * Resolves a user id by trying the signed-in user, then the friend cache, then the service, and
 * opens the matching page. Only the service step suspends, and a cache hit also becomes FriendVm's
 * current friend.
 */
#include "app/views/contact/router/friend_info_router.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include "app/api/api_contact.h"
#include "app/provider/user_info_vm.h"
#include "app/router/router_manager.h"
#include "app/views/contact/friend_info.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/my/my_info.h"

QCoro::Task<void> FriendInfoRouter::goToFriendInfo(QWidget *context, QString uid, int srcFrom,
                                                   std::optional<QString> gId)
{
    QPointer<QWidget> guard(context);
    const QString own = UserInfoVm::instance().currentUser().uid();
    // Without the empty check, an empty uid would match an empty own id and open the own profile.
    if (!own.isEmpty() && uid == own) {
        RouterManager::open(context, new MyInfo());
        co_return;
    }
    FriendRecord record = FriendVm::instance().getFriendInfoByFakeUid(uid);
    if (!record) {
        auto request = ApiContact::instance().searchUserByUserId(uid, gId);
        const BaseResponse response = co_await std::move(request);
        // The calling widget may have been destroyed during the await; then there is nothing to
        // open from.
        if (!guard)
            co_return;
        const auto read = response.read<AuthedInfo>();
        if (!read)
            co_return; // refused (the pipeline toasted why), no record, or a record that does not read
        record = std::make_shared<AuthedInfo>(*read);
    }
    RouterManager::open(context, new FriendInfo(QVariant::fromValue(record), srcFrom));
}
