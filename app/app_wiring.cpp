#include "app/app_wiring.h"

#include "app/app_routes.h"
#include "app/desktop/desktop_chat_navigation.h"
#include "app/router/login_router.h"
#include "app/router/router_manager.h"
#include "app/views/auth/login_dialog.h"

namespace app_wiring {

namespace {

// Each section installs the hooks of one part of the foundation, in the order that part runs them.

void installHttpHooks()
{
}

void installImHooks()
{
}

void installAppRootHooks()
{
    // The pages of the route table, then the two features the router opens on its own: the desktop
    // detail pane for conversation pages and the login-required dialog.
    app_routes::registerPageBuilders();
    RouterManager::setDetailPaneOpener(&DesktopChatNavigation::openPage);
    LoginRouter::setDialogBuilder([]() -> QWidget * { return new LoginDialog; });
}

} // namespace

void install()
{
    installHttpHooks();
    installImHooks();
    installAppRootHooks();
}

} // namespace app_wiring
