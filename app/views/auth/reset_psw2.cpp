#include "app/views/auth/reset_psw2.h"

#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>

#include "app/api/api_login.h"
#include "app/router/router_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/text_toast.h"
#include "app/views/auth/reset_psw3.h"
#include "app/views/auth/widgets/auth_form.h"
#include "app/views/auth/widgets/login_input_row.h"
#include "app/views/auth/widgets/pill_button.h"
#include "app/views/auth/widgets/sms_code_button.h"
#include "l10n/s.h"

ResetPsw2::ResetPsw2(std::optional<QVariant> argument, QWidget *parent)
    : AuthFormPage(S::current()->reset_psw_title_2(), S::current()->reset_psw_title_bottom_2(), Options{},
                   parent),
      m_argument(std::move(argument))
{
    setObjectName(QStringLiteral("ResetPsw2"));
    const S &s = *S::current();
    const QString tel = m_argument ? m_argument->toString() : QString();
    m_form = new AuthForm({{AuthForm::kTel, tel}, {AuthForm::kCode, QString()}}, {AuthForm::kCode}, this);

    m_code = new LoginInputRow(QStringLiteral(":/assets/images/login/icon_login_code.svg"),
                               PillButton::kPrimary, s.login_code_hit());
    m_code->setObjectName(QStringLiteral("resetPsw2CodeRow"));
    QLineEdit *code = m_code->field();
    code->setObjectName(QStringLiteral("resetPsw2Code"));
    code->setMaxLength(6);
    code->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), code));
    code->setInputMethodHints(Qt::ImhDigitsOnly);
    m_codeButton = new SmsCodeButton;
    m_code->addTrailing(m_codeButton);
    addToColumn(m_code);

    m_button = new PillButton(s.reset_psw_next());
    m_button->setObjectName(QStringLiteral("resetPsw2Next"));
    m_form->bindButton(m_button);
    addMainButton(m_button);

    m_form->bindField(AuthForm::kCode, code);
    m_codeButton->setRequest(nullptr, [this] { return requestCode(); });
    connect(m_button, &QAbstractButton::clicked, this, &ResetPsw2::handleSubmit);
    connect(code, &QLineEdit::returnPressed, this, &ResetPsw2::handleSubmit);
}

const QVariantMap &ResetPsw2::form() const
{
    return m_form->values();
}

QLineEdit *ResetPsw2::codeField() const
{
    return m_code->field();
}

QCoro::Task<bool> ResetPsw2::requestCode()
{
    auto asking = ApiLogin::instance().getCode(m_form->text(AuthForm::kTel),
                                               QStringLiteral("password_change")); // docs/coroutines.md
    const BaseResponse response = co_await std::move(asking);
    co_return response.isSuccess();
}

void ResetPsw2::handleSubmit()
{
    if (m_form->text(AuthForm::kCode).isEmpty()) {
        TextToast::show(this, S::current()->login_error_tip_4());
        return;
    }
    startDetached(check(), "ResetPsw2: check code");
}

QCoro::Task<void> ResetPsw2::check()
{
    QPointer<ResetPsw2> self(this);
    const QString tel = m_form->text(AuthForm::kTel);
    const QString code = m_form->text(AuthForm::kCode);
    auto checking = ApiLogin::instance().checkPhoneSmsCode(code, tel); // docs/coroutines.md
    const BaseResponse response = co_await std::move(checking);
    if (!self || !response.isSuccess())
        co_return;
    const QVariantMap next{{AuthForm::kTel, tel}, {AuthForm::kCode, code}};
    RouterManager::open(this, new ResetPsw3(QVariant(next)));
}
