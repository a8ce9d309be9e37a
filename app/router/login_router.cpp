#include "app/router/login_router.h"

#include <QPointer>
#include <QWidget>

#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/utils/detached_task.h"
#include "app/utils/pane_scope.h"
#include "engine/process_state.h"

namespace {

LoginRouter::DialogBuilder &dialogBuilder()
{
    static LoginRouter::DialogBuilder builder;
    return builder;
}

PROCESS_STATE_RESET("LoginRouter", [] { dialogBuilder() = nullptr; });

QCoro::Task<void> showAndForget(QPointer<QWidget> context, QWidget *dialog)
{
    // Asked for from inside a desktop detail pane, the dialog covers that pane only.
    NavigatorDialogOptions options;
    options.useRootNavigator = !pane_scope::isInDetailPane(context.data());
    auto shown = Navigator::showDialog(context.data(), dialog, options); // docs/coroutines.md
    co_await std::move(shown);
}

} // namespace

void LoginRouter::setDialogBuilder(DialogBuilder builder)
{
    dialogBuilder() = std::move(builder);
}

QCoro::Task<void> LoginRouter::goToLogin(QWidget *context)
{
    const DialogBuilder build = dialogBuilder();
    QWidget *dialog = build ? build() : nullptr;
    if (!dialog) {
        qWarning("LoginRouter: no login dialog is installed");
        co_return;
    }
    // The dialog is shown now; the caller does not wait for the user's answer.
    startDetached(showAndForget(context, dialog), "LoginRouter::goToLogin");
    co_return;
}

bool LoginRouter::ensureSignedIn(QWidget *context)
{
    if (UserInfoVm::instance().isSignedIn())
        return true;
    startDetached(goToLogin(context), "LoginRouter::ensureSignedIn");
    return false;
}
