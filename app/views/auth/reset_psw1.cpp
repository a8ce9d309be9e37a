/*
 * Collects the phone number that the reset starts from and hands it to the next step as its route
 * argument. The text field feeds the form map, the map decides the button's colour, and submitting
 * reads the number back from the map, not from the field. A known own number is filled in through
 * the same path and then locked.
 */
#include "app/views/auth/reset_psw1.h"

#include <QLineEdit>

#include "app/provider/user_info_vm.h"
#include "app/router/router_manager.h"
#include "app/utils/text_toast.h"
#include "app/utils/utils.h"
#include "app/views/auth/reset_psw2.h"
#include "app/views/auth/widgets/auth_form.h"
#include "app/views/auth/widgets/login_input_row.h"
#include "app/views/auth/widgets/pill_button.h"
#include "l10n/s.h"

ResetPsw1::ResetPsw1(QWidget *parent)
    : AuthFormPage(S::current()->reset_psw_title_1(), S::current()->reset_psw_title_bottom_1(), Options{},
                   parent)
{
    setObjectName(QStringLiteral("ResetPsw1"));
    const S &s = *S::current();
    m_form = new AuthForm({{AuthForm::kTel, QString()}}, {AuthForm::kTel}, this);

    m_phone = new LoginInputRow(QStringLiteral(":/assets/images/login/icon_login_phone.svg"),
                                PillButton::kPrimary, s.login_account_tip());
    m_phone->setObjectName(QStringLiteral("resetPsw1PhoneRow"));
    QLineEdit *phone = m_phone->field();
    phone->setObjectName(QStringLiteral("resetPsw1Phone"));
    phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_clear = m_phone->addClearMark();
    addToColumn(m_phone);

    m_button = new PillButton(s.reset_psw_next());
    m_button->setObjectName(QStringLiteral("resetPsw1Next"));
    // Binding colours the button at once; the number is still empty here, so it starts at the
    // weaker strength.
    m_form->bindButton(m_button);
    addMainButton(m_button);

    // The field is bound before the own number is written into it: setText() then reaches the map
    // through textChanged. Bound afterwards, the map would keep its empty number and checkPhone()
    // would refuse the submission although the field shows one.
    m_form->bindField(AuthForm::kTel, phone);
    const std::optional<QString> own = UserInfoVm::instance().currentUser().phone;
    if (own && !own->isEmpty()) {
        phone->setText(*own);
        phone->setReadOnly(true);
        m_editable = false;
    }
    connect(m_phone, &LoginInputRow::clearRequested, this, &ResetPsw1::handleClear);
    connect(m_button, &QAbstractButton::clicked, this, &ResetPsw1::handleSubmit);
    connect(phone, &QLineEdit::returnPressed, this, &ResetPsw1::handleSubmit);
}

const QVariantMap &ResetPsw1::form() const
{
    return m_form->values();
}

QLineEdit *ResetPsw1::phoneField() const
{
    return m_phone->field();
}

void ResetPsw1::handleClear()
{
    // The own number of a signed-in user stays.
    if (!m_editable)
        return;
    m_phone->field()->clear();
    // clear() emits textChanged only if there was text, so this call also covers an already empty
    // field: the map is set and changed() is emitted either way.
    m_form->set(AuthForm::kTel, QString());
}

void ResetPsw1::handleSubmit()
{
    // The button stays clickable while the form is incomplete and Enter leads here too, so this
    // check is what keeps an empty or malformed number from going on.
    if (!m_form->checkPhone(this))
        return;
    const QString tel = m_form->text(AuthForm::kTel);
    RouterManager::open(this, new ResetPsw2(QVariant(tel)));
}
