/*
 * Sets up the shared picker page with friends as its rows and turns the ticked ones into card
 * messages. The type of the route argument decides whether submit sends anything; the sends are
 * started detached, so the page closes without waiting for them or learning whether they failed.
 */
#include "app/views/contact/select_friend.h"

#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/json_util.h"
#include "app/views/chat/entity/card_msg_entity.h"
#include "app/views/chat/entity/message_type.h"
#include "app/views/chat/message_help.h"
#include "app/views/contact/entity/select_friend_entity.h"
#include "app/views/contact/vm/search_user_vm.h"
#include "l10n/s.h"

namespace {

// Wraps a plain call as a coroutine, the form in which it is given to options.build.
QCoro::Task<void> cardPickerBuildFriends()
{
    SearchUserVm::instance().getSearchUserList();
    co_return;
}

} // namespace

// Static because its result is passed to the base constructor, before this object's own members
// exist.
PeoplePickerPage::Options SelectFriend::friendOptions()
{
    Options options;
    options.title = S::current()->contact_select_friend();
    options.build = cardPickerBuildFriends;
    options.letters = true;
    options.multiSelect = true;
    return options;
}

SelectFriend::SelectFriend(std::optional<QVariant> argument, QWidget *parent)
    : PeoplePickerPage(friendOptions(), parent), m_argument(std::move(argument))
{
    setObjectName(QStringLiteral("SelectFriend"));
    // Only this exact type is accepted; with another argument, or none, m_entity stays null and
    // submit just closes the page.
    if (m_argument && m_argument->metaType() == QMetaType::fromType<SelectFriendEntity>())
        m_entity = std::make_unique<SelectFriendEntity>(m_argument->value<SelectFriendEntity>());
}

SelectFriend::~SelectFriend() = default;

QCoro::Task<void> SelectFriend::submit()
{
    // An empty friend list returns silently with the page left open; the hint below is for a list
    // in which nothing is ticked.
    if (SearchUserVm::instance().userList().isEmpty())
        co_return;
    const QList<SearchUserRecord> chosen = ticked();
    if (chosen.isEmpty()) {
        IMToast::showDetached(S::current()->contact_select_friend_tip());
        co_return;
    }
    if (m_entity) {
        for (const SearchUserRecord &entry : chosen) {
            CardMsgEntity card;
            card.userId = entry->fakeUid;
            card.nickName = entry->nickname;
            const QString content = json_util::dump(card.toJson());
            // chatType 0 sends to a single user; other values send to a group, with toUserId as
            // the group's id.
            if (m_entity->chatType == 0)
                startDetached(MessageHelp::sendMessage(m_entity->toUserId, m_entity->toNickName, content,
                                                       MessageType::card),
                              "SelectFriend.sendCard");
            else
                startDetached(MessageHelp::sendGroupMessage(m_entity->toUserId, m_entity->toNickName, content,
                                                            MessageType::card),
                              "SelectFriend.sendGroupCard");
        }
    }
    finish();
}
