/*
 * Sets up the shared SMS code page for the password reset and lets only digits into its code
 * field. submit() starts the check() coroutine detached, and a successful answer opens the
 * password step with the number and the code.
 */
#include "app/views/auth/reset_psw2.h"

#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>

#include "app/api/api_login.h"
#include "app/router/router_manager.h"
#include "app/utils/detached_task.h"
#include "app/views/auth/reset_psw3.h"
#include "app/views/auth/widgets/auth_form.h"
#include "l10n/s.h"

ResetPsw2::ResetPsw2(std::optional<QVariant> argument, QWidget *parent)
    : SmsCodeStepPage(std::move(argument), S::current()->reset_psw_title_2(),
                      S::current()->reset_psw_title_bottom_2(), QStringLiteral("password_change"),
                      S::current()->reset_psw_next(),
                      {QStringLiteral("resetPsw2CodeRow"), QStringLiteral("resetPsw2Code"),
                       QStringLiteral("resetPsw2Next")},
                      parent)
{
    setObjectName(QStringLiteral("ResetPsw2"));
    QLineEdit *code = codeField();
    // The length limit comes from here alone, as the pattern accepts any count of digits, none
    // included. Typing "12a4" leaves "124".
    code->setMaxLength(6);
    code->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), code));
}

void ResetPsw2::submit()
{
    startDetached(check(), "ResetPsw2: check code");
}

QCoro::Task<void> ResetPsw2::check()
{
    QPointer<ResetPsw2> self(this);
    // Both values are copied before the wait, so the pair handed on is the one the service
    // checked, even if the field is edited meanwhile.
    const QString tel = authForm()->text(AuthForm::kTel);
    const QString code = authForm()->text(AuthForm::kCode);
    auto checking = ApiLogin::instance().checkPhoneSmsCode(code, tel); // docs/coroutines.md
    const BaseResponse response = co_await std::move(checking);
    if (!self || !response.isSuccess())
        co_return;
    const QVariantMap next{{AuthForm::kTel, tel}, {AuthForm::kCode, code}};
    RouterManager::open(this, new ResetPsw3(QVariant(next)));
}
