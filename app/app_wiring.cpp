#include "app/app_wiring.h"

#include <QDebug>

#include "app/app_routes.h"
#include "app/components/http_header_net_work_image.h"
#include "app/desktop/desktop_chat_navigation.h"
#include "app/desktop/desktop_workspace.h"
#include "app/dynamics/utils/other_dynamics_people_info_router.h"
#include "app/dynamics/views/other_dynamics_people_info.h"
#include "app/dynamics/vm/my_dynamic_people_info_vm.h"
#include "app/http/forced_logout.h"
#include "app/http/http_request.h"
#include "app/im/global_web_socket_vm.h"
#include "app/im/notice/chat_message_event_listener.h"
#include "app/im/notice/message_notice.h"
#include "app/im/web_socket_manager.h"
#include "app/provider/user_info_vm.h"
#include "app/router/login_router.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/oss_client.h"
#include "app/utils/permission_apply_utils.h"
#include "app/utils/sp_util.h"
#include "app/views/auth/login.h"
#include "app/views/auth/login_dialog.h"
#include "app/views/auth/name_auth_view.h"
#include "app/views/chat/background/chat_background_store.h"
#include "app/views/chat/chat_media_sender.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/chat/message_delivery.h"
#include "app/views/chat/message_ext.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/contact/router/friend_info_router.h"
#include "app/views/contact/vm/search_user_vm.h"
#include "app/views/message/chat_message_event_processor.h"
#include "app/views/message/message_cleanup_sync.h"
#include "app/views/message/session_vm.h"
#include "app/views/uzone/vm/select_circle_sort_vm.h"
#include "app/views/uzone/widget/circle_post_actions.h"

namespace app_wiring {

namespace {

// Permission explanation dialogs opened from the desktop detail pane cover only that pane.
void installPermissionDialogHooks()
{
    PermissionApplyUtils::ownPaneContextHooks().add(QStringLiteral("desktop_workspace.detailPane"),
                                                    &desktop_workspace::isDesktopDetailContext);
}

// Each section installs the hooks of one part of the foundation, in the order that part runs them.

void installHttpHooks()
{
    auto &logout = ForcedLogout::steps();
    logout.add(QStringLiteral("im.disconnect"), [] {
        // Without a link there is nothing to close; the sign-out goes on.
        if (!WebSocketManager::current())
            qDebug().noquote() << QStringLiteral("Disconnect websocket failed: no IM connection");
        WebSocketManager::disconnectIfPresent();
    });
    logout.add(QStringLiteral("sessions.clear"), [] { SessionVm::instance().clearAll(); });
    logout.add(QStringLiteral("friends.clear"), [] { FriendVm::instance().clearAll(); });
    logout.add(QStringLiteral("groups.clear"), [] { GroupVm::instance().clearAll(); });
    logout.add(QStringLiteral("people.clear"), [] { SearchUserVm::instance().clearAll(); });
    logout.add(QStringLiteral("user.logout"), [] { UserInfoVm::instance().logout(); });
    logout.add(QStringLiteral("prefs.clearLogin"), [] { SpUtil::clearUserInfo(); });
    ForcedLogout::loginPage().add(QStringLiteral("login.open"), [] {
        Navigator *root = Navigator::root();
        // Several requests answered at once each log out; the user needs one login page, not a stack.
        if (!root || qobject_cast<Login *>(root->topPage()))
            return;
        RouterManager::open(root, new Login());
    });

    http_request::realNamePageHooks().add(QStringLiteral("nameAuth.open"), [] {
        if (Navigator *root = Navigator::root())
            RouterManager::open(root, new NameAuthView());
    });

    UserInfoVm::logoutHooks().add(QStringLiteral("sessions.clear"), [] { SessionVm::instance().clearAll(); });
    // Upload credentials belong to the account that asked for them.
    UserInfoVm::logoutHooks().add(QStringLiteral("oss.dropCredentials"),
                                  [] { OssClient::dropCredentials(); });
    // Every clear sequence signs the user out here: the open chat and loaded messages go with the account.
    UserInfoVm::logoutHooks().add(QStringLiteral("chat.clear"), [] { ChatVM::instance().clearAll(); });
    // The own posts belong to the account that read them.
    UserInfoVm::logoutHooks().add(QStringLiteral("ownPosts.clear"),
                                  [] { MyDynamicPeopleInfoVm::instance().clearAll(); });
    // The circle square's search results belong to the account that searched.
    UserInfoVm::logoutHooks().add(QStringLiteral("circleSquare.clear"),
                                  [] { SelectCircleSortVm::instance().clearAll(); });
    UserInfoVm::userChangedHooks().add(QStringLiteral("sessions.restore"), [](std::optional<QString> userId) {
        startDetached(SessionVm::instance().restoreForUser(std::move(userId)), "userInfo.restoreSessions");
    });
}

QCoro::Task<void> reloadConversations()
{
    co_await SessionVm::sessionVm().getNewSessionList(false);
}

// When the IM link comes up: what may have changed while it was down, none of it awaited. Then the syncs
// the connection starts: the cleanup sync after the login and on every heartbeat, the conversation sync
// on a heartbeat in the foreground.
void installImHooks()
{
    OrderedHooks<void()> &reloads = GlobalWebSocketVm::linkUpReloads();
    reloads.add(QStringLiteral("SessionVm.getNewSessionList"),
                [] { startDetached(reloadConversations(), "SessionVm.getNewSessionList"); });
    reloads.add(QStringLiteral("ChatVM.reAddMessage"), [] { ChatVM::instance().reAddMessage(); });
    reloads.add(QStringLiteral("GroupVm.getGroupList"),
                [] { startDetached(GroupVm::instance().getGroupList(), "GroupVm.getGroupList"); });
    reloads.add(QStringLiteral("FriendVm.getFriendList"),
                [] { startDetached(FriendVm::friendVm().getFriendList(), "FriendVm.getFriendList"); });
    reloads.add(QStringLiteral("FriendVm.getUnhandledFriendRequestCount"), [] {
        startDetached(FriendVm::friendVm().getUnhandledFriendRequestCount(),
                      "FriendVm.getUnhandledFriendRequestCount");
    });

    WebSocketManager::cleanupSyncs().add(QStringLiteral("MessageCleanupSync.sync"), [](bool force) {
        startDetached(MessageCleanupSync::instance().sync(force), "MessageCleanupSync.sync");
    });
    WebSocketManager::foregroundSyncs().add(QStringLiteral("SessionVm.syncIfDue"),
                                            [] { SessionVm::sessionVm().syncIfDue(); });

    // Chat frames wait for the service's acknowledgement; a lost link fails those still waiting.
    WebSocketManager::acknowledgements().add(
        QStringLiteral("MessageDelivery.acknowledge"),
        [](const QString &fp) { MessageDelivery::instance().acknowledge(fp); });
    WebSocketManager::linkLosses().add(QStringLiteral("MessageDelivery.linkLost"),
                                       [] { MessageDelivery::instance().linkLost(); });
    WebSocketManager::linkLosses().add(QStringLiteral("ChatVM.linkLost"), [] { ChatVM::instance().linkLost(); });
}

// Received IM data frames: the messaging core's dispatch (sender checks, then the handler of each typeu).
void installReceivingHooks()
{
    ChatMessageEventListener::processors().add(QStringLiteral("ChatMessageEventProcessor.dispatch"),
                                               &ChatMessageEventProcessor::dispatch);
}

// The new-message notification shows the same one-line preview as the conversation list.
void installNoticeHooks()
{
    message_notice::previewHooks().add(QStringLiteral("MessageExt.parseMessageContentPreview"),
                                       &MessageExt::parseMessageContentPreview);
}

void installAppRootHooks()
{
    // The pages of the route table, then the two features the router opens on its own: the desktop
    // detail pane for conversation pages and the login-required dialog.
    app_routes::registerPageBuilders();
    RouterManager::setDetailPaneOpener(&DesktopChatNavigation::openPage);
    LoginRouter::setDialogBuilder([]() -> QWidget * { return new LoginDialog; });
    installPermissionDialogHooks();
    // The chosen chat background follows the signed-in user from sign-in on.
    ChatBackgroundStore::followSignedInUser();
    // A tapped avatar opens that person's profile (own profile, cached friend, or looked up).
    HttpHeaderNetWorkImage::profileOpener = [](QWidget *context, const QString &uid) {
        startDetached(FriendInfoRouter::goToFriendInfo(context, uid), "avatar profile");
    };
    // What the chat screens send besides text: the "+" entries, pictures, files and voice notes.
    ChatMediaSender::install();
    // The author of a circle-home card opens on that person's posts page.
    CirclePostActions::setAuthorPageOpener([](QWidget *context, const QString &uid) {
        startDetached(OtherDynamicsPeopleInfoRouter::goToInfo(context, uid), "circle card author");
    });
    // The person page's search icon opens the dynamics search over that person's posts or collects.
    OtherDynamicsPeopleInfo::setSearchOpener(&OtherDynamicsPeopleInfoRouter::openSearch);
}

} // namespace

void install()
{
    installHttpHooks();
    installImHooks();
    installNoticeHooks();
    installReceivingHooks();
    installAppRootHooks();
}

} // namespace app_wiring
