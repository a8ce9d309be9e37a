/*
 * Builds the login-required dialog and gives its two buttons their effect. Both look up the
 * navigator at the moment of the click and do nothing if there is none. Cancelling removes the
 * dialog's route; confirming removes it too and then starts a detached coroutine that opens the
 * login page.
 */
#include "app/views/auth/login_dialog.h"

#include <QLabel>
#include <QPushButton>

#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/utils/detached_task.h"
#include "app/views/auth/login.h"
#include "l10n/s.h"

namespace {
// The context is a bare pointer and must stay valid while the navigation runs, so the caller
// passes the navigator and not the dialog it has just removed.
QCoro::Task<void> openLogin(QWidget *context)
{
    co_await RouterManager::navigateTo(context, new Login);
}
} // namespace

LoginDialog::LoginDialog(QWidget *parent)
    : DialogCard(S::current()->login_dialog_title(), S::current()->login_dialog_cancel(),
                 S::current()->login_dialog_confirm(), parent)
{
    setObjectName(QStringLiteral("LoginDialog"));
    cancelButton()->setObjectName(QStringLiteral("loginDialogCancel"));
    confirmButton()->setObjectName(QStringLiteral("loginDialogConfirm"));

    m_content = new QLabel(S::current()->login_dialog_content(), this);
    m_content->setObjectName(QStringLiteral("loginDialogContent"));
    // Otherwise QLabel guesses the format and could read the text as markup.
    m_content->setTextFormat(Qt::PlainText);
    m_content->setAlignment(Qt::AlignCenter);
    m_content->setWordWrap(true);
    QFont f = m_content->font();
    f.setPixelSize(15);
    m_content->setFont(f);
    m_content->setStyleSheet(QStringLiteral("color:#666666;"));
    setContent(m_content);

    connect(this, &DialogCard::cancelClicked, this, [this]() {
        if (Navigator *nav = Navigator::maybeOf(this))
            nav->removeRoute(this);
    });
    connect(this, &DialogCard::confirmClicked, this, [this]() {
        Navigator *nav = Navigator::maybeOf(this);
        if (!nav)
            return;
        // The dialog goes first, so the login page lies directly over the page that asked.
        QWidget *context = nav;
        // From here on the dialog is off the navigator, so the next step uses the pointer taken
        // above instead of a new lookup.
        nav->removeRoute(this);
        startDetached(openLogin(context), "LoginDialog: open login");
    });
}
