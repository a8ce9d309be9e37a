#include "app/router/login_router.h"

#include "app/router/navigator.h"
#include "app/utils/detached_task.h"
#include "app/views/auth/login_dialog.h"

namespace {
QCoro::Task<void> showAndForget(QWidget *context)
{
    co_await Navigator::showDialog(context, new LoginDialog);
}
} // namespace

QCoro::Task<void> LoginRouter::goToLogin(QWidget *context)
{
    // The dialog is shown now; the caller does not wait for the user's answer.
    startDetached(showAndForget(context), "LoginRouter::goToLogin");
    co_return;
}
