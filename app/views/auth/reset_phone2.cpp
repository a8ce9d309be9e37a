#include "app/views/auth/reset_phone2.h"

#include <QLineEdit>
#include <QPointer>

#include "app/api/api_login.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/utils/detached_task.h"
#include "app/utils/text_toast.h"
#include "app/views/auth/widgets/auth_form.h"
#include "app/views/auth/widgets/login_input_row.h"
#include "app/views/auth/widgets/pill_button.h"
#include "app/views/auth/widgets/sms_code_button.h"
#include "l10n/s.h"

ResetPhone2::ResetPhone2(std::optional<QVariant> argument, QWidget *parent)
    : AuthFormPage(S::current()->reset_psw_title_2(),
                   S::current()->reset_phone_title_bottom_2() + (argument ? argument->toString() : QString()),
                   Options{}, parent),
      m_argument(std::move(argument))
{
    setObjectName(QStringLiteral("ResetPhone2"));
    const S &s = *S::current();
    const QString tel = m_argument ? m_argument->toString() : QString();
    m_form = new AuthForm({{AuthForm::kTel, tel}, {AuthForm::kCode, QString()}}, {AuthForm::kCode}, this);

    m_code = new LoginInputRow(QStringLiteral(":/assets/images/login/icon_login_code.svg"),
                               PillButton::kPrimary, s.login_code_hit());
    m_code->setObjectName(QStringLiteral("resetPhone2CodeRow"));
    QLineEdit *code = m_code->field();
    code->setObjectName(QStringLiteral("resetPhone2Code"));
    code->setInputMethodHints(Qt::ImhDigitsOnly);
    m_codeButton = new SmsCodeButton;
    m_code->addTrailing(m_codeButton);
    addToColumn(m_code);

    m_button = new PillButton(s.complete());
    m_button->setObjectName(QStringLiteral("resetPhone2Save"));
    m_form->bindButton(m_button);
    addMainButton(m_button);

    m_form->bindField(AuthForm::kCode, code);
    m_codeButton->setRequest(nullptr, [this] { return requestCode(); });
    connect(m_button, &QAbstractButton::clicked, this, &ResetPhone2::handleSubmit);
    connect(code, &QLineEdit::returnPressed, this, &ResetPhone2::handleSubmit);
}

const QVariantMap &ResetPhone2::form() const
{
    return m_form->values();
}

QLineEdit *ResetPhone2::codeField() const
{
    return m_code->field();
}

QCoro::Task<bool> ResetPhone2::requestCode()
{
    auto asking = ApiLogin::instance().getCode(m_form->text(AuthForm::kTel),
                                               QStringLiteral("tel_change")); // docs/coroutines.md
    const BaseResponse response = co_await std::move(asking);
    co_return response.isSuccess();
}

void ResetPhone2::handleSubmit()
{
    if (m_form->text(AuthForm::kCode).isEmpty()) {
        TextToast::show(this, S::current()->login_error_tip_4());
        return;
    }
    startDetached(save(), "ResetPhone2: save");
}

QCoro::Task<void> ResetPhone2::save()
{
    QPointer<ResetPhone2> self(this);
    const QString tel = m_form->text(AuthForm::kTel);
    const QString code = m_form->text(AuthForm::kCode);
    auto checking = ApiLogin::instance().checkCode(code, tel); // docs/coroutines.md
    const BaseResponse checked = co_await std::move(checking);
    if (!self || !checked.isSuccess())
        co_return;
    auto changing = ApiLogin::instance().changePhone(code, tel); // docs/coroutines.md
    const BaseResponse changed = co_await std::move(changing);
    if (!self || !changed.isSuccess())
        co_return;
    startDetached(UserInfoVm::instance().getUserInfo(), "ResetPhone2: reload the own record");
    Navigator *nav = Navigator::of(this);
    if (!nav)
        co_return;
    nav->removeRoute(this);
    // Told on the page that opened the flow: this one is closing.
    TextToast::show(nav->topPage(), S::current()->contact_group_operate_success());
}
