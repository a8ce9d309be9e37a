#include "app/app_wiring.h"

#include "app/http/forced_logout.h"
#include "app/http/http_request.h"
#include "app/im/web_socket_manager.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/sp_util.h"
#include "app/views/auth/login.h"
#include "app/views/auth/name_auth_view.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/message/session_vm.h"

namespace app_wiring {

namespace {

// Each section installs the hooks of one part of the foundation, in the order that part runs them.

void installHttpHooks()
{
    auto &logout = ForcedLogout::steps();
    logout.add(QStringLiteral("im.disconnect"), [] { WebSocketManager::disconnectIfPresent(); });
    logout.add(QStringLiteral("sessions.clear"), [] { SessionVm::instance().clearAll(); });
    logout.add(QStringLiteral("friends.clear"), [] { FriendVm::instance().clearAll(); });
    logout.add(QStringLiteral("user.logout"), [] { UserInfoVm::instance().logout(); });
    logout.add(QStringLiteral("prefs.clearLogin"), [] { SpUtil::clearUserInfo(); });
    logout.add(QStringLiteral("login.open"), [] {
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
    UserInfoVm::userChangedHooks().add(QStringLiteral("sessions.restore"), [](std::optional<QString> userId) {
        startDetached(SessionVm::instance().restoreForUser(std::move(userId)), "userInfo.restoreSessions");
    });
}

void installImHooks()
{
}

void installAppRootHooks()
{
}

} // namespace

void install()
{
    installHttpHooks();
    installImHooks();
    installAppRootHooks();
}

} // namespace app_wiring
