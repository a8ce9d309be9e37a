/*
 * Turns a search hit into a conversation record and shows its chat, either through the desktop
 * shell's navigation or as a page pushed on the nearest navigator. On the pushed path ChatVM is
 * shared state: its target and the conversation's search state are kept before the page is built
 * and put back after it has gone. The coroutine therefore stays suspended for as long as that page
 * lives.
 */
#include "app/views/chat/search/open_chat_search_result.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include "app/desktop/desktop_chat_navigation.h"
#include "app/router/navigator.h"
#include "app/views/chat/chat.h"
#include "app/views/chat/chat_group.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/entity/search_chat_history_entity.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/message/session_entity.h"
#include "app/views/message/session_vm.h"

SessionEntity searchHitSession(const SearchChatHistoryEntity &hit)
{
    const QString id = hit.dataId.value_or(QString());
    SessionEntity session;
    session.chatType = hit.chatType;
    session.id = hit.dataId;
    session.fp = hit.fp;
    session.deleted = false;
    // The list's own name wins. A one-to-one hit found neither there nor among the friends sets no
    // nickName.
    if (const std::optional<SessionEntity> listed =
            SessionVm::instance().getSessionByToUid(id, int(hit.chatType.value_or(0)))) {
        session.nickName = listed->nickName;
    } else if (hit.chatType.value_or(-1) != 0) {
        session.nickName = GroupVm::instance().queryGroupInfoEntity(id).g_name;
    } else if (const FriendRecord friendRecord = FriendVm::instance().getFriendInfoByUid(id)) {
        session.nickName = friendRecord->nickname;
    }
    return session;
}

QCoro::Task<void> openChatSearchResult(QWidget *context, SessionEntity entity)
{
    // A missing chat type becomes -1 and so is turned away like an unsupported one.
    const std::int64_t chatType = entity.chatType.value_or(-1);
    if (chatType != 0 && chatType != 2)
        co_return;
    if (DesktopChatNavigation::open(context, entity))
        co_return;

    // The calling widget may be destroyed while this coroutine waits, so it is tracked rather than
    // used raw afterwards.
    QPointer<QWidget> caller(context);
    ChatVM &chats = ChatVM::instance();
    const QString previousId = chats.targetId();
    const int previousChatType = chats.targetChatType();
    const QString id = entity.idText();

    Navigator *navigator = Navigator::of(context);
    if (!navigator)
        co_return;
    // Has to precede the construction below: chat screens run their set-up steps in the
    // constructor.
    chats.saveSearchConversation(id, int(chatType));
    QWidget *page = chatType == 2 ? static_cast<QWidget *>(new ChatGroup(QVariant::fromValue(entity)))
                                  : static_cast<QWidget *>(new Chat(QVariant::fromValue(entity)));
    PageResult closed = navigator->pushPage(page, Navigator::Transition::slide);
    // Asked while the page is on the stack: it completes once the closing slide has ended too.
    PageResult offScreen = navigator->transitionEndOf(page);
    co_await closed;
    co_await offScreen;

    // Comes before the caller check, so the saved state is put back even when the caller is gone.
    chats.restoreSearchConversation(id, int(chatType));
    if (!caller)
        co_return;
    chats.setTargetId(previousId, previousChatType);
    if (previousId.isEmpty())
        co_return;
    if (previousChatType == 0) {
        chats.getBlackStatus(previousId);
    } else if (previousChatType == 2) {
        QCoro::Task<void> prepared = GroupVm::instance().prepareCurrentGroupState(previousId);
        co_await prepared;
    }
}
