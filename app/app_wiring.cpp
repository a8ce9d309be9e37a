#include "app/app_wiring.h"

#include "app/desktop/desktop_workspace.h"
#include "app/utils/permission_apply_utils.h"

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
}

void installImHooks()
{
}

void installAppRootHooks()
{
    installPermissionDialogHooks();
}

} // namespace

void install()
{
    installHttpHooks();
    installImHooks();
    installAppRootHooks();
}

} // namespace app_wiring
