/*
 * Builds the password login page and carries its submit path. What the user types or toggles is
 * kept in m_form, and the submit path reads it from there, not from the widgets. handleSubmit
 * checks phone, password and consent in that order, then login packs the values into a LoginInfo
 * and starts a detached coroutine for the request. When consent is missing, a dialog opens instead
 * and its confirmation continues through onConfirm. The links open further pages through
 * RouterManager.
 */
#include "app/views/auth/login.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/api/api_login.h"
#include "app/desktop/desktop_login_layout.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/text_toast.h"
#include "app/utils/utils.h"
#include "app/views/auth/agreement_dialog.h"
#include "app/views/auth/code_login.h"
#include "app/views/auth/register.h"
#include "app/views/auth/reset_psw1.h"
#include "app/views/auth/widgets/auth_form.h"
#include "app/views/auth/widgets/auth_form_page.h"
#include "app/views/auth/widgets/consent_row.h"
#include "app/views/auth/widgets/login_input_row.h"
#include "app/views/auth/widgets/pill_button.h"
#include "app/views/legal/bundled_legal_document.h"
#include "app/views/legal/privacy_web_view.h"
#include "engine/process_state.h"
#include "l10n/s.h"

namespace {

constexpr int kPhoneMaxLength = 11;

// The one slot for the replacement call, shared by setLoginCall, runLogin and the reset hook
// below. Being local to a function, it is built on first use and so does not depend on the order
// in which other static objects are set up. An empty slot means ApiLogin's login.
Login::LoginCall &loginCall()
{
    static Login::LoginCall call;
    return call;
}

PROCESS_STATE_RESET("Login", [] { loginCall() = nullptr; });

// Both parameters are taken by value because login() returns while the request may still be
// waiting; the coroutine keeps its own copies. The QPointer turns null if the page is destroyed in
// the meantime.
QCoro::Task<void> runLogin(QPointer<QWidget> context, LoginInfo info)
{
    try {
        // A copy, so that replacing or resetting the slot during the wait does not destroy the
        // callable whose request is still running.
        const Login::LoginCall call = loginCall();
        auto request = call ? call(context, std::move(info))
                            : ApiLogin::instance().login(context, std::move(info)); // docs/coroutines.md
        co_await std::move(request);
    } catch (...) {
        // The login reports its own failures; what escapes it is a reply nobody could read.
        startDetached(IMToast::showToast(S::current()->general_unknown_error()),
                      "Login: unknown error toast");
    }
}

// A blue text that acts on a click, with the hand pointer.
} // namespace

void Login::setLoginCall(LoginCall call)
{
    loginCall() = std::move(call);
}

Login::Login(QWidget *parent) : QWidget(parent), m_title(S::current()->login_login_tip())
{
    setObjectName(QStringLiteral("Login"));
    const S &s = *S::current();
    // The second list names the two keys that the button's colour depends on. Consent is not among
    // them, so a button coloured as ready can still lead to the consent dialog.
    m_form = new AuthForm({{AuthForm::kTel, QString()},
                           {AuthForm::kPwd, QString()},
                           {AuthForm::kIsVisiblePwd, true},
                           {AuthForm::kAgree, false}},
                          {AuthForm::kTel, AuthForm::kPwd}, this);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("loginForm"));
    // A plain QWidget fills its background only with this switched on, and then with the palette's
    // Window colour, which is why the card colour is set under that role.
    content->setAutoFillBackground(true);
    QPalette pal = content->palette();
    pal.setColor(QPalette::Window, ThemeManager::currentCardColor());
    content->setPalette(pal);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(0);

    auto *backRow = new QHBoxLayout;
    backRow->setContentsMargins(0, 0, 0, 0);
    m_back = auth_form_parts::backButton(QStringLiteral("loginBack"), content);
    backRow->addWidget(m_back);
    backRow->addStretch(1);
    column->addLayout(backRow);
    column->addSpacing(24);

    column->addWidget(auth_form_parts::title(s.login_psw_title(), QStringLiteral("loginTitle"), content));
    column->addSpacing(8);
    column->addWidget(
        auth_form_parts::subtitle(s.login_psw_title_bottom(), QStringLiteral("loginSubtitle"), content));
    column->addSpacing(36);

    m_phone = new LoginInputRow(QStringLiteral(":/assets/images/login/icon_login_phone.svg"),
                                PillButton::kPrimary, s.login_account_tip(), content);
    m_phone->setObjectName(QStringLiteral("loginPhoneRow"));
    QLineEdit *phone = m_phone->field();
    phone->setObjectName(QStringLiteral("loginPhone"));
    phone->setMaxLength(kPhoneMaxLength);
    // The pattern refuses anything but the digits 0 to 9 and leaves the limit of 11 to
    // setMaxLength. It also accepts an empty or short text, which matters for Enter: QLineEdit
    // emits returnPressed only when the validator accepts the text, so an incomplete number still
    // reaches handleSubmit and its checks.
    phone->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), phone));
    phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_clear = m_phone->addClearMark();
    column->addWidget(m_phone);
    column->addSpacing(8);

    m_password = new LoginInputRow(QStringLiteral(":/assets/images/login/icon_login_psw.svg"),
                                   PillButton::kPrimary, s.login_password_tip(), content);
    m_password->setObjectName(QStringLiteral("loginPasswordRow"));
    m_password->field()->setObjectName(QStringLiteral("loginPassword"));
    m_eye = m_password->addEyeMark();
    // Has to match the form's starting value of true for isVisiblePwd, or the first click on the
    // eye would appear to do nothing.
    m_password->setTextHidden(true);
    column->addWidget(m_password);
    column->addSpacing(12);

    m_forget = auth_form_parts::linkLabel(s.login_forget_tip(), QStringLiteral("loginForget"), content);
    column->addWidget(m_forget, 0, Qt::AlignRight);
    column->addSpacing(20);

    m_consent = new ConsentRow(content);
    m_consent->setObjectName(QStringLiteral("loginConsent"));
    column->addWidget(m_consent);
    column->addSpacing(20);

    m_button = new PillButton(s.login_login_tip(), content);
    m_button->setObjectName(QStringLiteral("loginSubmit"));
    m_form->bindButton(m_button);
    column->addWidget(m_button);
    column->addSpacing(24);

    auto *links = new QHBoxLayout;
    links->setSpacing(28);
    // Equal stretches at both ends keep the pair of links centred.
    links->addStretch(1);
    m_codeLogin = auth_form_parts::linkLabel(s.login_code_tip(), QStringLiteral("loginCodeLogin"), content);
    m_register = auth_form_parts::linkLabel(S::current()->login_register_new(),
                                            QStringLiteral("loginRegister"), content);
    links->addWidget(m_codeLogin);
    links->addWidget(m_register);
    links->addStretch(1);
    column->addLayout(links);
    column->addStretch(1);

    m_frame = new DesktopLoginLayout(DesktopLoginLayout::scrollableForm(content));
    // The frame is made without a parent; adding it to this layout makes the page its owner.
    auto *layout = new QStackedLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);

    // The submit path depends on these bindings, as no other code here copies typed text into the
    // form.
    m_form->bindField(AuthForm::kTel, phone);
    m_form->bindField(AuthForm::kPwd, m_password->field());
    connect(m_phone, &LoginInputRow::clearRequested, this, &Login::handleClear);
    connect(m_password, &LoginInputRow::eyeToggled, this, [this]() {
        // The stored flag means hidden. It starts as true, so the first click stores false and
        // shows the password, and the second stores true and hides it again.
        const bool hidden = !m_form->flag(AuthForm::kIsVisiblePwd);
        m_form->set(AuthForm::kIsVisiblePwd, hidden);
        m_password->setTextHidden(hidden);
    });
    connect(m_consent, &ConsentRow::agreedChanged, this,
            [this](bool agreed) { m_form->set(AuthForm::kAgree, agreed); });
    connect(m_consent, &ConsentRow::termsRequested, this,
            [this]() { openLegal(BundledLegalDocument::url(BundledLegalDocument::terms)); });
    connect(m_consent, &ConsentRow::privacyRequested, this,
            [this]() { openLegal(BundledLegalDocument::url(BundledLegalDocument::privacy)); });
    connect(m_button, &QAbstractButton::clicked, this, &Login::handleSubmit);
    connect(m_forget, &QLabel::linkActivated, this, [this]() { openPage(new ResetPsw1); });
    connect(m_codeLogin, &QLabel::linkActivated, this, [this]() { openPage(new CodeLogin(false)); });
    connect(m_register, &QLabel::linkActivated, this, [this]() { openPage(new Register); });
    // Enter in either field submits, as the button would.
    connect(phone, &QLineEdit::returnPressed, this, &Login::handleSubmit);
    connect(m_password->field(), &QLineEdit::returnPressed, this, &Login::handleSubmit);
}

QLineEdit *Login::phoneField() const
{
    return m_phone->field();
}

QLineEdit *Login::passwordField() const
{
    return m_password->field();
}

const QVariantMap &Login::form() const
{
    return m_form->values();
}

QColor Login::buttonColor() const
{
    return m_form->buttonColor();
}

void Login::handleClear()
{
    m_phone->field()->clear();
    // Emptied directly as well, since this value and not the field's text is what a submit reads.
    m_form->set(AuthForm::kTel, QString());
}

// The first failed check ends the attempt, so the user deals with one problem at a time: a valid
// phone with an empty password gets the password toast and no consent dialog.
void Login::handleSubmit()
{
    const S &s = *S::current();
    if (!m_form->checkPhone(this))
        return;
    const QString tel = m_form->text(AuthForm::kTel);
    // Only an empty text is turned away; a password made of spaces passes, in line with sending it
    // as typed.
    if (m_form->text(AuthForm::kPwd).isEmpty()) {
        TextToast::show(this, s.login_error_tip_3());
        return;
    }
    if (!m_form->flag(AuthForm::kAgree)) {
        NavigatorDialogOptions options;
        // The dialog gets this page as its listener. The answer arrives later through onConfirm,
        // so this attempt ends here.
        startDetached(Navigator::showDialog(this, new AgreementDialog(this), options),
                      "Login: consent dialog");
        return;
    }
    login();
}

void Login::onConfirm()
{
    // Set here rather than left to the consent row's signal, so the form holds the consent whether
    // or not setAgreed emits agreedChanged.
    m_form->set(AuthForm::kAgree, true);
    m_consent->setAgreed(true);
    login();
}

void Login::login()
{
    LoginInfo info;
    info.loginName = m_form->text(AuthForm::kTel);
    // As typed: a password may begin or end with a space.
    info.loginPsw = m_form->text(AuthForm::kPwd);
    // A login typed in on this page is sent as "1"; LoginHelp sends "3" when it repeats a stored
    // one.
    info.loginType = QStringLiteral("1");
    startDetached(runLogin(QPointer<QWidget>(this), std::move(info)), "Login: login");
}

void Login::openPage(QWidget *page)
{
    RouterManager::open(this, page);
}

void Login::openLegal(const QString &url)
{
    openPage(new PrivacyWebView(url));
}

void Login::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Done on show because the page is constructed before it is placed on a navigator, so the
    // constructor would find none.
    auth_form_parts::followNavigator(this, m_watched, [this] { updateBackButton(); });
}

void Login::updateBackButton()
{
    // Going back means leaving this page for one below it. What lies above it (the consent dialog, a toast
    // page) is no way back, so the stack's depth alone does not tell.
    Navigator *nav = Navigator::maybeOf(this);
    // Without a navigator the button is hidden. It is also hidden when LoginHelp opens this page
    // alone, and shown when the page was opened over another one, as LoginDialog does.
    m_back->setVisible(nav && nav->hasPageBelow(this));
}
