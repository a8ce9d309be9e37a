/*
 * Runs one phone-and-code form in two modes: signing in, or checking a registration code before
 * the password step. The fields and the consent row feed an AuthForm, and submission reads its
 * values from there. handleSubmit checks phone, code and consent in that order; without consent it
 * shows the dialog and stops, and the dialog's confirmation comes back through onConfirm. Both
 * routes end in the submit coroutine, where m_submitting admits one run at a time.
 */
#include "app/views/auth/code_login.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>

#include "app/api/api_login.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/text_toast.h"
#include "app/utils/utils.h"
#include "app/views/auth/login.h"
#include "app/views/auth/register_password.h"
#include "app/views/auth/widgets/auth_form.h"
#include "app/views/auth/widgets/auth_login_call.h"
#include "app/views/auth/widgets/consent_row.h"
#include "app/views/auth/widgets/login_input_row.h"
#include "app/views/auth/widgets/pill_button.h"
#include "app/views/auth/widgets/sms_code_button.h"
#include "app/views/legal/bundled_legal_document.h"
#include "app/views/legal/privacy_web_view.h"
#include "l10n/s.h"

namespace {

constexpr int kCodeLoginPhoneMax = 11;
constexpr int kCodeLoginCodeMax = 6;

// Registration mode turns off both the login frame and the back button; login mode has both.
AuthFormPage::Options codeLoginOptions(bool isRegister)
{
    AuthFormPage::Options options;
    options.loginFrame = !isRegister;
    options.backButton = !isRegister;
    return options;
}

} // namespace

// An invite code passed without isRegister is dropped, so m_invitCode can be non-empty only in
// registration mode.
CodeLogin::CodeLogin(bool isRegister, QString invitCode, QWidget *parent)
    : AuthFormPage(isRegister ? S::current()->login_register_new() : S::current()->login_code_title(),
                   isRegister ? S::current()->login_register_subtitle() : S::current()->login_code_subtitle(),
                   codeLoginOptions(isRegister), parent),
      m_isRegister(isRegister), m_invitCode(isRegister ? std::move(invitCode) : QString())
{
    setObjectName(QStringLiteral("CodeLogin"));
    const S &s = *S::current();
    m_form =
        new AuthForm({{AuthForm::kTel, QString()}, {AuthForm::kCode, QString()}, {AuthForm::kAgree, false}},
                     {AuthForm::kTel, AuthForm::kCode}, this);

    m_phone = new LoginInputRow(QStringLiteral(":/assets/images/login/icon_login_phone.svg"),
                                PillButton::kPrimary, s.login_account_tip());
    m_phone->setObjectName(QStringLiteral("codeLoginPhoneRow"));
    QLineEdit *phone = m_phone->field();
    phone->setObjectName(QStringLiteral("codeLoginPhone"));
    phone->setMaxLength(kCodeLoginPhoneMax);
    // The validator matches the whole text, so a letter is refused when typed; "*" rather than "+"
    // keeps the empty field valid. The input method hint below only advises on-screen keyboards
    // and enforces nothing.
    phone->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), phone));
    phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_clear = m_phone->addClearMark();
    addToColumn(m_phone);

    m_code = new LoginInputRow(QStringLiteral(":/assets/images/login/icon_login_code.svg"),
                               PillButton::kPrimary, s.login_code_hit());
    m_code->setObjectName(QStringLiteral("codeLoginCodeRow"));
    QLineEdit *code = m_code->field();
    code->setObjectName(QStringLiteral("codeLoginCode"));
    code->setMaxLength(kCodeLoginCodeMax);
    code->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), code));
    code->setInputMethodHints(Qt::ImhDigitsOnly);
    m_codeButton = new SmsCodeButton;
    m_code->addTrailing(m_codeButton);
    addToColumn(m_code, 8);

    m_consent = new ConsentRow;
    m_consent->setObjectName(QStringLiteral("codeLoginConsent"));
    addToColumn(m_consent, 20);

    m_button = new PillButton(isRegister ? s.reset_psw_next() : s.login_login_tip());
    m_button->setObjectName(QStringLiteral("codeLoginSubmit"));
    m_form->bindButton(m_button);
    addMainButton(m_button, 20);

    m_passwordLogin = linkLabel(s.login_account_psw_tip(), QStringLiteral("codeLoginPasswordLogin"), nullptr);
    addToColumn(m_passwordLogin, 24, Qt::AlignHCenter);

    m_form->bindField(AuthForm::kTel, phone);
    m_form->bindField(AuthForm::kCode, code);
    connect(m_phone, &LoginInputRow::clearRequested, this, &CodeLogin::handleClear);
    // The first callable is the check, the second the request itself, which relies on the phone
    // number having passed that check.
    m_codeButton->setRequest([this] { return checkPhone(); }, [this] { return requestCode(); });
    // Mirrors the tick into the form map, which is where handleSubmit looks for consent.
    connect(m_consent, &ConsentRow::agreedChanged, this,
            [this](bool agreed) { m_form->set(AuthForm::kAgree, agreed); });
    connect(m_consent, &ConsentRow::termsRequested, this, [this]() {
        RouterManager::open(this, new PrivacyWebView(BundledLegalDocument::url(BundledLegalDocument::terms)));
    });
    connect(m_consent, &ConsentRow::privacyRequested, this, [this]() {
        RouterManager::open(this,
                            new PrivacyWebView(BundledLegalDocument::url(BundledLegalDocument::privacy)));
    });
    connect(m_button, &QAbstractButton::clicked, this, &CodeLogin::handleSubmit);
    connect(m_passwordLogin, &QLabel::linkActivated, this,
            [this]() { RouterManager::open(this, new Login); });
    // Enter does not go through the button, so disabling the button does not stop it; the
    // m_submitting test in submit does.
    connect(code, &QLineEdit::returnPressed, this, &CodeLogin::handleSubmit);
}

const QVariantMap &CodeLogin::form() const
{
    return m_form->values();
}

QColor CodeLogin::buttonColor() const
{
    return m_form->buttonColor();
}

QLineEdit *CodeLogin::phoneField() const
{
    return m_phone->field();
}

QLineEdit *CodeLogin::codeField() const
{
    return m_code->field();
}

void CodeLogin::handleClear()
{
    m_phone->field()->clear();
    // QLineEdit::clear() does not emit textEdited, so the map is emptied here as well and agrees
    // with the field whichever signal the binding uses.
    m_form->set(AuthForm::kTel, QString());
}

bool CodeLogin::checkPhone()
{
    return m_form->checkPhone(this);
}

QCoro::Task<bool> CodeLogin::requestCode()
{
    // The scene tells the service which of the two modes the code is for. Only success or failure
    // goes back to the code button.
    const QString scene = m_isRegister ? QStringLiteral("register") : QStringLiteral("login");
    auto asking = ApiLogin::instance().getCode(m_form->text(AuthForm::kTel), scene); // docs/coroutines.md
    const BaseResponse response = co_await std::move(asking);
    co_return response.isSuccess();
}

void CodeLogin::handleSubmit()
{
    if (!checkPhone())
        return;
    if (m_form->text(AuthForm::kCode).isEmpty()) {
        TextToast::show(this, S::current()->login_error_tip_4());
        return;
    }
    if (!m_form->flag(AuthForm::kAgree)) {
        NavigatorDialogOptions options;
        // Nothing here waits for the answer. This page is the dialog's listener, so a confirmation
        // continues in onConfirm and a cancellation leaves the form as it was.
        startDetached(Navigator::showDialog(this, new AgreementDialog(this), options),
                      "CodeLogin: consent dialog");
        return;
    }
    startDetached(submit(), "CodeLogin: submit");
}

void CodeLogin::onConfirm()
{
    // Updates both the map and the visible tick, so a later submit finds consent already given.
    // Phone and code were checked before the dialog opened.
    m_form->set(AuthForm::kAgree, true);
    m_consent->setAgreed(true);
    startDetached(submit(), "CodeLogin: submit");
}

QCoro::Task<void> CodeLogin::submit()
{
    if (m_submitting)
        co_return;
    // The page can be destroyed while the coroutine is suspended; after each await it may be
    // touched only once this pointer has been tested.
    QPointer<CodeLogin> self(this);
    // Set before the first suspension, so a second call made while the request is running returns
    // at the test above.
    m_submitting = true;
    m_button->setEnabled(false);
    // Copies taken before any await: what is sent, and later handed to the password page, stays
    // the same even if the fields are edited meanwhile.
    const QString tel = m_form->text(AuthForm::kTel);
    const QString code = m_form->text(AuthForm::kCode);
    // Undoes the lock on both the normal and the failing path, and does nothing if the page has
    // gone.
    const auto release = [self] {
        if (!self)
            return;
        self->m_submitting = false;
        self->m_button->setEnabled(true);
    };
    try {
        if (!m_isRegister) {
            LoginInfo info;
            info.loginName = tel;
            info.loginPsw = code;
            info.loginType = QStringLiteral("2");
            info.invitCode = QString();
            info.loginOnly = true;
            info.registrationOnly = false;
            auto signingIn =
                auth_login_call::login(QPointer<QWidget>(this), std::move(info)); // docs/coroutines.md
            co_await std::move(signingIn);
        } else {
            auto checking = ApiLogin::instance().checkRegisterSmsCode(tel, code); // docs/coroutines.md
            const BaseResponse response = co_await std::move(checking);
            // The pointer is tested first because the next line uses this page and its invite
            // code. A rejected code falls through to release, and the user can try again.
            if (self && response.isSuccess()) {
                auto next = RouterManager::navigateTo(this, new RegisterPassword(tel, code, m_invitCode));
                co_await std::move(next);
            }
        }
    } catch (...) {
        // Without this a thrown error would leave m_submitting set, and every later submission
        // would return at once. The error itself still goes on to the caller.
        release();
        throw;
    }
    release();
}
