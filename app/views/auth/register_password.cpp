/*
 * Collects a new password twice and registers the user through the shared login call. The phone,
 * SMS code and invite code arrive through the constructor and are kept for the page's life.
 * submit() checks the rule first and the match second, then registerUser() packs everything into
 * one LoginInfo, with the inputs disabled until the call returns.
 */
#include "app/views/auth/register_password.h"

#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QToolButton>

#include "app/utils/detached_task.h"
#include "app/utils/text_toast.h"
#include "app/views/auth/widgets/auth_login_call.h"
#include "app/views/auth/widgets/login_input_row.h"
#include "app/views/auth/widgets/pill_button.h"
#include "l10n/s.h"

namespace {

void registerPasswordField(QLineEdit *field)
{
    // Equals the rule's upper bound, so a longer paste is cut to 20 characters; both fields are
    // limited alike.
    field->setMaxLength(RegisterPassword::kMaxLength);
    field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoAutoUppercase |
                               Qt::ImhNoPredictiveText);
}

} // namespace

RegisterPassword::RegisterPassword(QString phone, QString code, QString invitCode, QWidget *parent)
    : AuthFormPage(S::current()->register_set_password(), QString(), Options{}, parent),
      m_phone(std::move(phone)), m_code(std::move(code)), m_invitCode(std::move(invitCode))
{
    setObjectName(QStringLiteral("RegisterPassword"));
    m_password = new LoginInputRow(QStringLiteral(":/assets/images/login/icon_login_psw.svg"),
                                   PillButton::kPrimary, S::current()->register_password_hint());
    m_password->setObjectName(QStringLiteral("registerPasswordRow"));
    m_password->field()->setObjectName(QStringLiteral("registerPassword"));
    registerPasswordField(m_password->field());
    m_eye = m_password->addEyeMark();
    addToColumn(m_password);

    m_confirm = new LoginInputRow(QStringLiteral(":/assets/images/login/icon_login_psw.svg"),
                                  PillButton::kPrimary, S::current()->register_password_again());
    m_confirm->setObjectName(QStringLiteral("registerConfirmRow"));
    m_confirm->field()->setObjectName(QStringLiteral("registerConfirm"));
    registerPasswordField(m_confirm->field());
    addToColumn(m_confirm, 8);
    // Must follow the creation of both rows and the eye mark, since setHidden() uses all three.
    setHidden(true);

    m_button = new PillButton(S::current()->register_finish());
    m_button->setObjectName(QStringLiteral("registerPasswordSubmit"));
    m_button->setColor(PillButton::primary(true));
    addMainButton(m_button);

    connect(m_password, &LoginInputRow::eyeToggled, this, [this] { setHidden(!m_hidden); });
    connect(m_button, &QAbstractButton::clicked, this, &RegisterPassword::submit);
    connect(m_confirm->field(), &QLineEdit::returnPressed, this, &RegisterPassword::submit);
}

bool RegisterPassword::passwordAllowed(const QString &password)
{
    // The range "!" to "~" is 0x21 to 0x7E, which leaves out the space: "abc123" passes, "abc 123"
    // fails on the space and "abc12" on its length.
    static const QRegularExpression rule(QStringLiteral("^[!-~]{6,20}$"));
    return rule.match(password).hasMatch();
}

QLineEdit *RegisterPassword::passwordField() const
{
    return m_password->field();
}

QLineEdit *RegisterPassword::confirmField() const
{
    return m_confirm->field();
}

// One flag drives both rows, so they cannot differ; the tooltip names what the next click will do.
void RegisterPassword::setHidden(bool hidden)
{
    m_hidden = hidden;
    m_password->setTextHidden(hidden);
    m_confirm->setTextHidden(hidden);
    m_eye->setToolTip(hidden ? S::current()->auth_show_password() : S::current()->auth_hide_password());
}

void RegisterPassword::setSubmitting(bool submitting)
{
    m_submitting = submitting;
    m_password->field()->setEnabled(!submitting);
    m_confirm->field()->setEnabled(!submitting);
    m_button->setEnabled(!submitting);
    m_button->setText(submitting ? S::current()->register_in_progress() : S::current()->register_finish());
    m_button->update();
}

void RegisterPassword::submit()
{
    if (m_submitting)
        return;
    // Taken as typed, without trimming, so a stray space is reported by the rule rather than
    // silently removed.
    const QString password = m_password->field()->text();
    if (!passwordAllowed(password)) {
        TextToast::show(this, S::current()->register_password_rule());
        return;
    }
    if (m_confirm->field()->text() != password) {
        TextToast::show(this, S::current()->youth_pin_mismatch());
        return;
    }
    startDetached(registerUser(password), "RegisterPassword: register");
}

QCoro::Task<void> RegisterPassword::registerUser(QString password)
{
    QPointer<RegisterPassword> self(this);
    setSubmitting(true);
    LoginInfo info;
    // The stored values are copied, not moved, because a failed attempt may be repeated from the
    // same page.
    info.loginName = m_phone;
    // The SMS code travels in the login password's place; the password just chosen goes separately
    // in registerPassword.
    info.loginPsw = m_code;
    info.loginType = QStringLiteral("2");
    info.invitCode = m_invitCode;
    info.loginOnly = false;
    info.registrationOnly = true;
    info.registerPassword = std::move(password);
    // Errors are told by the login call itself; nothing escapes it.
    auto signingIn = auth_login_call::login(QPointer<QWidget>(this), std::move(info)); // docs/coroutines.md
    co_await std::move(signingIn);
    // The page may be gone by the time the login call returns. If it still exists, the inputs are
    // enabled again whatever the outcome was.
    if (self)
        setSubmitting(false);
}
