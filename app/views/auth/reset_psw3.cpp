/*
 * Takes the number and code handed over by the previous step, asks for a new password and sends
 * all three to the service. The form map holds the carried values beside the typed password, so
 * save() reads everything from one place. handleSubmit() checks the length before it starts save()
 * detached; after a successful answer save() unwinds the navigator and reports on the page that is
 * left.
 */
#include "app/views/auth/reset_psw3.h"

#include <QLineEdit>
#include <QPointer>

#include "app/api/api_login.h"
#include "app/router/navigator.h"
#include "app/utils/detached_task.h"
#include "app/utils/text_toast.h"
#include "app/views/auth/widgets/auth_form.h"
#include "app/views/auth/widgets/login_input_row.h"
#include "app/views/auth/widgets/pill_button.h"
#include "l10n/s.h"

ResetPsw3::ResetPsw3(std::optional<QVariant> argument, QWidget *parent)
    : AuthFormPage(S::current()->reset_psw_title_3(), S::current()->reset_psw_title_bottom_3(), Options{},
                   parent),
      m_argument(std::move(argument))
{
    setObjectName(QStringLiteral("ResetPsw3"));
    const S &s = *S::current();
    // Without an argument the map is empty, and the number and code become empty strings.
    const QVariantMap step2 = m_argument ? m_argument->toMap() : QVariantMap();
    // Only the password is required for the button's full strength; the number and code have no
    // field on this page and keep their starting values.
    m_form = new AuthForm({{AuthForm::kTel, step2.value(AuthForm::kTel).toString()},
                           {AuthForm::kPwd, QString()},
                           {AuthForm::kIsVisiblePwd, true},
                           {AuthForm::kCode, step2.value(AuthForm::kCode).toString()}},
                          {AuthForm::kPwd}, this);

    m_password = new LoginInputRow(QStringLiteral(":/assets/images/login/icon_login_psw.svg"),
                                   PillButton::kPrimary, s.login_password_tip());
    m_password->setObjectName(QStringLiteral("resetPsw3PasswordRow"));
    m_password->field()->setObjectName(QStringLiteral("resetPsw3Password"));
    m_password->field()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData);
    m_eye = m_password->addEyeMark();
    // Must agree with the starting value true under kIsVisiblePwd, since the toggle below works
    // from that value.
    m_password->setTextHidden(true);
    addToColumn(m_password);

    m_button = new PillButton(s.complete());
    m_button->setObjectName(QStringLiteral("resetPsw3Save"));
    m_form->bindButton(m_button);
    addMainButton(m_button);

    m_form->bindField(AuthForm::kPwd, m_password->field());
    connect(m_password, &LoginInputRow::eyeToggled, this, [this] {
        // A stored true stands for hidden text. The page starts with true, so the first toggle
        // computes false and shows the password, and the second computes true and hides it again.
        const bool hidden = !m_form->flag(AuthForm::kIsVisiblePwd);
        m_form->set(AuthForm::kIsVisiblePwd, hidden);
        m_password->setTextHidden(hidden);
    });
    connect(m_button, &QAbstractButton::clicked, this, &ResetPsw3::handleSubmit);
    connect(m_password->field(), &QLineEdit::returnPressed, this, &ResetPsw3::handleSubmit);
}

const QVariantMap &ResetPsw3::form() const
{
    return m_form->values();
}

QLineEdit *ResetPsw3::passwordField() const
{
    return m_password->field();
}

void ResetPsw3::handleSubmit()
{
    const S &s = *S::current();
    const QString pwd = m_form->text(AuthForm::kPwd);
    // An empty password gets its own message; without this test it would fall under the length
    // message below.
    if (pwd.isEmpty()) {
        TextToast::show(this, s.login_error_tip_3());
        return;
    }
    // Both bounds are allowed: 6 and 12 units pass, 5 and 13 do not. size() counts UTF-16 units,
    // so a character outside the basic plane, such as most emoji, counts as two.
    if (pwd.size() < kMinLength || pwd.size() > kMaxLength) {
        TextToast::show(this, s.reset_psw_title_bottom_3());
        return;
    }
    startDetached(save(), "ResetPsw3: save");
}

QCoro::Task<void> ResetPsw3::save()
{
    QPointer<ResetPsw3> self(this);
    auto saving = ApiLogin::instance().resetPsw(m_form->text(AuthForm::kTel), m_form->text(AuthForm::kCode),
                                                m_form->text(AuthForm::kPwd)); // docs/coroutines.md
    const BaseResponse response = co_await std::move(saving);
    if (!self || !response.isSuccess())
        co_return;
    Navigator *nav = Navigator::of(this);
    if (!nav)
        co_return;
    // Looks for the lowest entry that is a page, passing over empty entries and other kinds. With
    // login, step 1, step 2 and step 3 on the stack, `first` is the login page and the three steps
    // above it are popped.
    QWidget *first = nullptr;
    for (QWidget *entry : nav->widgets()) {
        if (entry && nav->kindOf(entry) == Navigator::EntryKind::page) {
            first = entry;
            break;
        }
    }
    // `first` is captured by value and is a local, so neither the predicate nor the toast needs
    // this page's members while it is being closed.
    nav->popUntil([first](QWidget *page) { return page == first; });
    // Told on the page that stays: this one is gone.
    TextToast::show(first, S::current()->contact_group_operate_success());
}
