#include "app/http/forced_logout.h"

#include "app/im/web_socket_manager.h"
#include "app/my_app.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/utils/sp_util.h"
#include "app/views/auth/login.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/message/session_vm.h"

void ForcedLogout::run()
{
    WebSocketManager::disconnectIfPresent();
    SessionVm::instance().clearAll();
    FriendVm::instance().clearAll();
    UserInfoVm::instance().logout();
    SpUtil::clearUserInfo();

    QWidget *context = MyApp::currentContext();
    if (!context)
        return;
    // Several requests answered at once each run this; the user needs one login page, not a stack.
    if (Navigator *navigator = Navigator::of(context)) {
        if (qobject_cast<Login *>(navigator->topPage()))
            return;
    }
    RouterManager::open(context, new Login());
}
