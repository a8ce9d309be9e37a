/*
 * Asks for a phone number as step one of a phone change and passes it to ResetPhone2. The text
 * lives in two places, the visible field and the AuthForm bound to it; the submit handler checks
 * and reads the form, not the field. Button and Return key share that handler.
 */
#include "app/views/auth/reset_phone1.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

#include "app/router/router_manager.h"
#include "app/utils/text_toast.h"
#include "app/utils/utils.h"
#include "app/views/auth/reset_phone2.h"
#include "app/views/auth/widgets/auth_form.h"
#include "app/views/auth/widgets/login_input_row.h"
#include "app/views/auth/widgets/pill_button.h"
#include "l10n/s.h"

ResetPhone1::ResetPhone1(QWidget *parent)
    : AuthFormPage(S::current()->reset_phone_title_1(), S::current()->reset_phone_title_bottom_1(), Options{},
                   parent)
{
    setObjectName(QStringLiteral("ResetPhone1"));
    const S &s = *S::current();
    m_form = new AuthForm({{AuthForm::kTel, QString()}}, {AuthForm::kTel}, this);

    m_phone = new LoginInputRow(QStringLiteral(":/assets/images/login/icon_login_phone.svg"),
                                PillButton::kPrimary, s.login_account_tip());
    m_phone->setObjectName(QStringLiteral("resetPhone1PhoneRow"));
    QLineEdit *phone = m_phone->field();
    phone->setObjectName(QStringLiteral("resetPhone1Phone"));
    phone->setMaxLength(11);
    // Lets in ASCII digits only, typed or pasted; "*" also allows the empty text, so the field can
    // be cleared. Whether the number is complete is left to checkPhone().
    phone->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), phone));
    phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_clear = m_phone->addClearMark();
    addToColumn(m_phone);

    m_button = new PillButton(s.login_get_code());
    m_button->setObjectName(QStringLiteral("resetPhone1Next"));
    m_form->bindButton(m_button);
    addMainButton(m_button);

    m_form->bindField(AuthForm::kTel, phone);
    connect(m_phone, &LoginInputRow::clearRequested, this, &ResetPhone1::handleClear);
    connect(m_button, &QAbstractButton::clicked, this, &ResetPhone1::handleSubmit);
    connect(phone, &QLineEdit::returnPressed, this, &ResetPhone1::handleSubmit);
}

const QVariantMap &ResetPhone1::form() const
{
    return m_form->values();
}

QLineEdit *ResetPhone1::phoneField() const
{
    return m_phone->field();
}

// Empties the field and the form's value together, so that no old number is left for the submit
// handler.
void ResetPhone1::handleClear()
{
    m_phone->field()->clear();
    m_form->set(AuthForm::kTel, QString());
}

void ResetPhone1::handleSubmit()
{
    // A number that fails the check ends the step here, with the page left open for correction.
    if (!m_form->checkPhone(this))
        return;
    const QString tel = m_form->text(AuthForm::kTel);
    // Step 2 takes this page's place, so its back button returns to the page that opened the flow.
    RouterManager::open(this, new ResetPhone2(QVariant(tel)), true);
}
