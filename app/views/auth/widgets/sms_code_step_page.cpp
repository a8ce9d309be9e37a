/*
 * Assembles the code step from a form, a code row with its send button and a main button. The form
 * holds the phone number, taken once from the route argument, and the code bound to the field. The
 * send button calls requestCode(), which reads the number and the scene; the main button and the
 * Return key both go through handleSubmit(), which hands over to the subclass's submit().
 */
#include "app/views/auth/widgets/sms_code_step_page.h"

#include <QLineEdit>

#include "app/api/api_login.h"
#include "app/utils/text_toast.h"
#include "app/views/auth/widgets/auth_form.h"
#include "app/views/auth/widgets/login_input_row.h"
#include "app/views/auth/widgets/pill_button.h"
#include "app/views/auth/widgets/sms_code_button.h"
#include "l10n/s.h"

SmsCodeStepPage::SmsCodeStepPage(std::optional<QVariant> argument, const QString &title,
                                 const QString &subtitle, QString scene, const QString &buttonText,
                                 const Names &names, QWidget *parent)
    : AuthFormPage(title, subtitle, Options{}, parent), m_argument(std::move(argument)),
      m_scene(std::move(scene))
{
    // A route without an argument leaves the number as an empty string.
    const QString tel = m_argument ? m_argument->toString() : QString();
    m_form = new AuthForm({{AuthForm::kTel, tel}, {AuthForm::kCode, QString()}}, {AuthForm::kCode}, this);

    m_code = new LoginInputRow(QStringLiteral(":/assets/images/login/icon_login_code.svg"),
                               PillButton::kPrimary, S::current()->login_code_hit());
    m_code->setObjectName(names.codeRow);
    QLineEdit *code = m_code->field();
    code->setObjectName(names.code);
    code->setInputMethodHints(Qt::ImhDigitsOnly);
    // Made without a parent; addTrailing gives it to the row, which then owns it.
    m_codeButton = new SmsCodeButton;
    m_code->addTrailing(m_codeButton);
    addToColumn(m_code);

    m_button = new PillButton(buttonText);
    m_button->setObjectName(names.button);
    m_form->bindButton(m_button);
    addMainButton(m_button);

    m_form->bindField(AuthForm::kCode, code);
    // No precheck is needed here, as the number is not typed on this page, so a tap goes straight
    // to the request. The button must have this before it can ask for anything.
    m_codeButton->setRequest(nullptr, [this] { return requestCode(); });
    connect(m_button, &QAbstractButton::clicked, this, &SmsCodeStepPage::handleSubmit);
    connect(code, &QLineEdit::returnPressed, this, &SmsCodeStepPage::handleSubmit);
}

const QVariantMap &SmsCodeStepPage::form() const
{
    return m_form->values();
}

QLineEdit *SmsCodeStepPage::codeField() const
{
    return m_code->field();
}

// Form and scene are read before the wait and no member is used after it, so the ending does not
// depend on the page still existing. An exception from getCode passes through to
// SmsCodeButton::request, which makes the button usable again.
QCoro::Task<bool> SmsCodeStepPage::requestCode()
{
    auto asking = ApiLogin::instance().getCode(m_form->text(AuthForm::kTel), m_scene); // docs/coroutines.md
    const BaseResponse response = co_await std::move(asking);
    co_return response.isSuccess();
}

void SmsCodeStepPage::handleSubmit()
{
    // Checks the form's value and not the field, so submit() can count on a non-empty code under
    // kCode.
    if (m_form->text(AuthForm::kCode).isEmpty()) {
        TextToast::show(this, S::current()->login_error_tip_4());
        return;
    }
    submit();
}
