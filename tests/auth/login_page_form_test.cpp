/*
 * Drives the login form through real key and mouse events and checks what follows from them. The
 * fixture puts one Login page on a root navigator and replaces the login call with a recorder, so
 * no test reaches the service. A press of the button passes the phone check, the password check
 * and the consent check in that order, and only then arrives in `calls`. Tests read the result
 * from the toast, the top widget of the navigator, the page's form map and the recorded calls.
 * Since dialogs and logins may start later, checks that nothing happened first let the event loop
 * run.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/router/navigator.h"
#include "app/utils/im_toast.h"
#include "app/utils/text_toast.h"
#include "app/utils/toast_bubble.h"
#include "app/views/auth/agreement_dialog.h"
#include "app/views/auth/code_login.h"
#include "app/views/auth/login.h"
#include "app/views/auth/register.h"
#include "app/views/auth/reset_psw1.h"
#include "app/views/auth/widgets/consent_row.h"
#include "app/views/auth/widgets/login_input_row.h"
#include "app/views/auth/widgets/pill_button.h"
#include "app/views/legal/bundled_legal_document.h"
#include "app/views/legal/privacy_web_view.h"
#include "l10n/s.h"
#include "tests/support/wait_until.h"

namespace login_page_form_test {

namespace {

// The login page alone on the root navigator of a window; logins go to a recorder instead of the service.
class LoginPageTest : public ::testing::Test {
protected:
    // Builds the window from the outside in: the navigator is a child of the window and the page
    // is handed to the navigator, so the raw pointers `nav` and `login` live as long as `window`.
    // The transition time is set to zero first, so that page changes do not wait for an animation.
    void SetUp() override
    {
        Navigator::setTransitionDurationMs(0);
        window = std::make_unique<QWidget>();
        window->resize(1100, 720);
        nav = new Navigator(window.get());
        nav->setRoot(true);
        nav->setGeometry(window->rect());
        // General toasts are shown over this window, so a test can read them through IMToast.
        IMToast::setOverlayHost(window.get());
        Login::setLoginCall([this](QPointer<QWidget> context, LoginInfo info) -> QCoro::Task<BaseResponse> {
            // Recorded before the possible throw, so a failing login still counts as one call. The
            // parameters are taken by value, which keeps them alive in the coroutine's frame.
            calls.push_back({context.data(), std::move(info)});
            if (throwFromLogin)
                throw std::runtime_error("unreadable reply");
            co_return BaseResponse();
        });
        login = new Login;
        nav->pushPage(login, Navigator::Transition::none);
        window->show();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test clicks on a
        // window that never appeared.
        ASSERT_TRUE(test_wait::forExposed(window.get()));
    }

    void TearDown() override
    {
        // The host is withdrawn before the window is destroyed, otherwise the toast code would
        // keep a pointer to a deleted widget.
        IMToast::setOverlayHost(nullptr);
        window.reset();
    }

    // Text of the toast attached to the login page. Without one the cast yields null and the
    // result is empty, so an empty string means "no toast". Toasts shown through IMToast are read
    // with IMToast::currentText() instead.
    QString toast() const
    {
        auto *bubble = qobject_cast<ToastBubble *>(TextToast::current(login));
        return bubble ? bubble->text() : QString();
    }

    // Sends one key event per character, so the field's input rules apply as they do for a user;
    // setText() would bypass an input mask or validator.
    void type(QLineEdit *field, const QString &text) { QTest::keyClicks(field, text); }

    // Clears both fields first, because tests fill the same page repeatedly and typing would
    // append to the old text.
    void fill(const QString &tel, const QString &pwd)
    {
        login->phoneField()->clear();
        login->passwordField()->clear();
        type(login->phoneField(), tel);
        type(login->passwordField(), pwd);
    }

    // Null whenever the top widget is something else, which lets the tests use it both to wait for
    // the dialog and to show that none opened.
    AgreementDialog *consentDialog() const { return qobject_cast<AgreementDialog *>(nav->topWidget()); }

    struct Call {
        // Kept for comparison with the page only; it is not guarded against the widget being
        // deleted.
        QWidget *context;
        LoginInfo info;
    };
    std::unique_ptr<QWidget> window;
    Navigator *nav = nullptr;
    Login *login = nullptr;
    std::vector<Call> calls;
    bool throwFromLogin = false;
};

} // namespace

TEST_F(LoginPageTest, SubmitChecksThePhoneThenThePasswordAndStopsAtTheFirstFault)
{
    struct Case {
        const char *tel;
        const char *pwd;
        const char *toast;
    };
    // Rows with two faults fix the order of the checks. Ten digits with an empty password must
    // report the phone's format, and the password message appears only once the phone has all
    // eleven digits.
    const Case cases[] = {
        {"", "", "手机号不能为空"},
        {"", "secret", "手机号不能为空"},
        {"1380000000", "", "手机号格式不正确"},
        {"1380000000", "secret", "手机号格式不正确"},
        {"1", "secret", "手机号格式不正确"},
        {"13800000000", "", "密码不能为空"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.tel) + " / " + c.pwd);
        fill(QString::fromUtf8(c.tel), QString::fromUtf8(c.pwd));
        QTest::mouseClick(login->loginButton(), Qt::LeftButton);
        EXPECT_EQ(toast(), QString::fromUtf8(c.toast));
        // Gives a dialog or login that was wrongly started time to show up before the two checks
        // for their absence.
        test_wait::drain(2);
        EXPECT_EQ(consentDialog(), nullptr);
        EXPECT_TRUE(calls.empty());
    }
    // The button is never disabled, whatever the inputs.
    EXPECT_TRUE(login->loginButton()->isEnabled());
}

TEST_F(LoginPageTest, ThePhoneFieldTakesDigitsOnlyAndAtMostEleven)
{
    QLineEdit *phone = login->phoneField();
    // Letters, the dash and the space are dropped while the digits around them are kept. The field
    // is full at eleven digits, so the 99 at the end does not get in.
    type(phone, QStringLiteral("13a8-0 0b0000000099"));
    EXPECT_EQ(phone->text(), QStringLiteral("13800000000"));
    // The form map must hold the filtered text and not the raw keystrokes.
    EXPECT_EQ(login->form().value(QStringLiteral("tel")).toString(), QStringLiteral("13800000000"));
    // A twelfth digit is refused.
    type(phone, QStringLiteral("7"));
    EXPECT_EQ(phone->text(), QStringLiteral("13800000000"));
    // Letters alone leave it empty.
    login->handleClear();
    type(phone, QStringLiteral("abc"));
    EXPECT_TRUE(phone->text().isEmpty());
    EXPECT_TRUE(login->form().value(QStringLiteral("tel")).toString().isEmpty());
}

TEST_F(LoginPageTest, TheButtonIsFullBlueOnlyWhileBothFieldsAreFilled)
{
    const QColor strong = QColor::fromRgba(0xFF0063FF);
    QColor dimmed = strong;
    // QColor stores alpha with 16 bits and compares it exactly, so the page has to set 0.7 in the
    // same way; an 8-bit alpha such as 179 would not be equal.
    dimmed.setAlphaF(0.7);
    EXPECT_EQ(login->buttonColor(), dimmed);
    EXPECT_EQ(login->loginButton()->color(), dimmed);
    // isVisibleTo() asks whether the mark would show if the page did, so the answer does not
    // depend on the state of the window.
    EXPECT_FALSE(login->clearMark()->isVisibleTo(login));

    type(login->phoneField(), QStringLiteral("13800000000"));
    EXPECT_EQ(login->buttonColor(), dimmed);
    EXPECT_TRUE(login->clearMark()->isVisibleTo(login));
    // The first character of the password.
    type(login->passwordField(), QStringLiteral("p"));
    EXPECT_EQ(login->buttonColor(), strong);
    EXPECT_EQ(login->loginButton()->color(), strong);

    // The clear mark empties the phone and dims the button again.
    QTest::mouseClick(login->clearMark(), Qt::LeftButton);
    EXPECT_TRUE(login->phoneField()->text().isEmpty());
    EXPECT_TRUE(login->form().value(QStringLiteral("tel")).toString().isEmpty());
    EXPECT_FALSE(login->clearMark()->isVisibleTo(login));
    EXPECT_EQ(login->buttonColor(), dimmed);
    // Clearing the phone leaves the password alone, which the next step relies on: typing the
    // phone again is enough to make the button full blue.
    EXPECT_EQ(login->form().value(QStringLiteral("pwd")).toString(), QStringLiteral("p"));

    // Emptying the password dims it as well.
    type(login->phoneField(), QStringLiteral("13800000000"));
    EXPECT_EQ(login->buttonColor(), strong);
    // The password is the single character "p", so one backspace empties it.
    QTest::keyClick(login->passwordField(), Qt::Key_Backspace);
    EXPECT_EQ(login->buttonColor(), dimmed);
}

TEST_F(LoginPageTest, TheEyeShowsAndHidesThePasswordKeepingValueAndHint)
{
    QLineEdit *pwd = login->passwordField();
    type(pwd, QStringLiteral("s3cret"));
    // The flag reads the other way round from its name: true while the characters are masked,
    // false while they are shown. The crossed eye goes with true.
    EXPECT_TRUE(login->form().value(QStringLiteral("isVisiblePwd")).toBool());
    EXPECT_EQ(pwd->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(login->eyeMark()->property("crossed").toBool());
    EXPECT_TRUE(pwd->displayText().startsWith(QStringLiteral("•")));

    QTest::mouseClick(login->eyeMark(), Qt::LeftButton);
    EXPECT_FALSE(login->form().value(QStringLiteral("isVisiblePwd")).toBool());
    EXPECT_EQ(pwd->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(pwd->displayText(), QStringLiteral("s3cret"));
    EXPECT_FALSE(login->eyeMark()->property("crossed").toBool());

    QTest::mouseClick(login->eyeMark(), Qt::LeftButton);
    EXPECT_EQ(pwd->echoMode(), QLineEdit::Password);
    // text() returns the real value in either echo mode, and displayText() is what the user sees.
    // Together they show that the toggle changes the display only.
    EXPECT_EQ(pwd->text(), QStringLiteral("s3cret"));
    EXPECT_EQ(pwd->placeholderText(), QStringLiteral("请输入密码"));
    EXPECT_EQ(login->phoneField()->placeholderText(), QStringLiteral("请输入手机号"));
}

TEST_F(LoginPageTest, WithoutConsentTheDialogAsksAndOnlyAgreementLogsIn)
{
    // The spaces around and inside the password are deliberate: the recorded call must contain
    // them untrimmed.
    fill(QStringLiteral("13800000000"), QStringLiteral(" pass word "));
    QTest::mouseClick(login->loginButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([&] { return consentDialog() != nullptr; }));
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(toast().isEmpty());

    // "不同意": closed, the control stays unmarked, nothing sent.
    QTest::mouseClick(consentDialog()->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([&] { return nav->topWidget() == login; }));
    // A login started by mistake after the refusal would arrive during these turns of the event
    // loop.
    test_wait::drain(2);
    EXPECT_FALSE(login->consentRow()->agreed());
    EXPECT_FALSE(login->form().value(QStringLiteral("agree")).toBool());
    EXPECT_TRUE(calls.empty());

    // "已阅读并同意": closed, marked, and the login starts at once.
    QTest::mouseClick(login->loginButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([&] { return consentDialog() != nullptr; }));
    QTest::mouseClick(consentDialog()->confirmButton(), Qt::LeftButton);
    // Nobody presses the login button again here; confirming the dialog continues the submission
    // that was interrupted.
    ASSERT_TRUE(test_wait::until([&] { return calls.size() == 1; }));
    EXPECT_EQ(nav->topWidget(), login);
    EXPECT_TRUE(login->consentRow()->agreed());
    EXPECT_TRUE(login->form().value(QStringLiteral("agree")).toBool());
    const LoginInfo &info = calls.front().info;
    EXPECT_EQ(calls.front().context, login);
    EXPECT_EQ(info.loginName, QStringLiteral("13800000000"));
    EXPECT_EQ(info.loginPsw, QStringLiteral(" pass word ")) << "the password goes as typed";
    EXPECT_EQ(info.loginType, QStringLiteral("1"));

    // With consent given, the button logs in again without asking; each press sends once.
    QTest::mouseClick(login->loginButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([&] { return calls.size() == 2; }));
    // Waiting for two calls would not notice a third that comes later, so the loop runs on before
    // the count is checked again.
    test_wait::drain(2);
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(consentDialog(), nullptr);
}

TEST_F(LoginPageTest, TheConsentControlSetsAndClearsTheFlag)
{
    QTest::mouseClick(login->consentRow()->check(), Qt::LeftButton);
    EXPECT_TRUE(login->form().value(QStringLiteral("agree")).toBool());
    fill(QStringLiteral("13800000000"), QStringLiteral("pw"));
    // Return in the password field submits just as the button does. Consent was given beforehand,
    // so the login goes out without the dialog.
    QTest::keyClick(login->passwordField(), Qt::Key_Return);
    ASSERT_TRUE(test_wait::until([&] { return calls.size() == 1; }));
    EXPECT_EQ(consentDialog(), nullptr);

    // The second click withdraws consent, and an earlier successful submission does not count as
    // lasting agreement: the dialog asks again and the count stays at 1.
    QTest::mouseClick(login->consentRow()->check(), Qt::LeftButton);
    EXPECT_FALSE(login->form().value(QStringLiteral("agree")).toBool());
    QTest::mouseClick(login->loginButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([&] { return consentDialog() != nullptr; }));
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(LoginPageTest, AFailureEscapingTheLoginShowsTheUnknownErrorToast)
{
    // The recorder now throws after noting the call, which stands for an error that the login
    // itself did not handle.
    throwFromLogin = true;
    QTest::mouseClick(login->consentRow()->check(), Qt::LeftButton);
    fill(QStringLiteral("13800000000"), QStringLiteral("pw"));
    QTest::mouseClick(login->loginButton(), Qt::LeftButton);
    ASSERT_TRUE(
        test_wait::until([&] { return IMToast::currentText() == S::current()->general_unknown_error(); }));
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(nav->topWidget(), login) << "the page stays";
}

TEST_F(LoginPageTest, LinksOpenTheirPagesOverTheLoginPage)
{
    struct Case {
        const char *name;
        std::function<void()> tap;
        std::function<bool(QWidget *)> expected;
    };
    // For the links that are labels of their own. The two legal links share one label, so their
    // cases emit linkActivated with the anchor and do not test where on the text a click lands.
    const auto clickLink = [](QLabel *label) {
        // The label is the link: a click in its middle hits it.
        QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
    };
    const std::vector<Case> cases = {
        {"forgot password", [&] { clickLink(login->forgetLink()); },
         [](QWidget *w) { return qobject_cast<ResetPsw1 *>(w) != nullptr; }},
        {"code login", [&] { clickLink(login->codeLoginLink()); },
         [](QWidget *w) {
             auto *page = qobject_cast<CodeLogin *>(w);
             // The same page class also has a register mode, so the type alone would not show that
             // the right variant opened.
             return page && !page->isRegister();
         }},
        {"register", [&] { clickLink(login->registerLink()); },
         [](QWidget *w) {
             auto *page = qobject_cast<Register *>(w);
             return page && page->title() == S::current()->login_register_title();
         }},
        {"user terms", [&] { emit login->consentRow()->label()->linkActivated(ConsentRow::kTermsAnchor); },
         [](QWidget *w) {
             auto *page = qobject_cast<PrivacyWebView *>(w);
             return page && page->bundledDocument() == BundledLegalDocument(BundledLegalDocument::terms);
         }},
        {"privacy policy",
         [&] { emit login->consentRow()->label()->linkActivated(ConsentRow::kPrivacyAnchor); },
         [](QWidget *w) {
             auto *page = qobject_cast<PrivacyWebView *>(w);
             return page && page->bundledDocument() == BundledLegalDocument(BundledLegalDocument::privacy);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.tap();
        // Depth 2 means the login page plus one page above it. The wait works for every row only
        // because each round pops its page and sees the login page on top again before the next
        // tap.
        ASSERT_TRUE(test_wait::until([&] { return nav->depth() == 2; }));
        EXPECT_TRUE(c.expected(nav->topWidget()));
        ASSERT_TRUE(nav->pop());
        ASSERT_TRUE(test_wait::until([&] { return nav->topWidget() == login; }));
    }
    EXPECT_TRUE(calls.empty());
}

TEST_F(LoginPageTest, TheBackIconShowsOnlyWhenThePageCanGoBack)
{
    test_wait::drain(2);
    EXPECT_FALSE(login->backButton()->isVisibleTo(login)) << "alone on the navigator";
    // The consent dialog lies above the page: it is no page to go back to, and the form keeps its look.
    const QRect titleAlone = login->findChild<QLabel *>(QStringLiteral("loginTitle"))->geometry();
    fill(QStringLiteral("13800000000"), QStringLiteral("pw"));
    QTest::mouseClick(login->loginButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([&] { return consentDialog() != nullptr; }));
    test_wait::drain(2);
    // An open dialog counts towards the depth, so a depth of 2 does not by itself mean that there
    // is a page to go back to. The back icon has to tell the two cases apart.
    EXPECT_EQ(nav->depth(), 2);
    EXPECT_FALSE(login->backButton()->isVisibleTo(login)) << "the consent dialog is open";
    // An icon that appeared and moved the title would show here even if it were hidden again by
    // now.
    EXPECT_EQ(login->findChild<QLabel *>(QStringLiteral("loginTitle"))->geometry(), titleAlone);
    QTest::mouseClick(consentDialog()->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([&] { return nav->topWidget() == login; }));

    // A second login page on top of the first has a real page beneath it, so its back icon must
    // show.
    auto *over = new Login;
    nav->pushPage(over, Navigator::Transition::none);
    ASSERT_TRUE(test_wait::until([&] { return over->backButton()->isVisibleTo(over); }));
    // A dialog over the second page leaves its way back as it is.
    type(over->phoneField(), QStringLiteral("13800000000"));
    type(over->passwordField(), QStringLiteral("pw"));
    QTest::mouseClick(over->loginButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([&] { return consentDialog() != nullptr; }));
    test_wait::drain(2);
    // The opposite case from before: the dialog must not hide an icon that was already right.
    EXPECT_TRUE(over->backButton()->isVisibleTo(over));
    QTest::mouseClick(consentDialog()->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([&] { return nav->topWidget() == over; }));

    QTest::mouseClick(over->backButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([&] { return nav->topWidget() == login; }));
    EXPECT_EQ(nav->depth(), 1);
}

TEST_F(LoginPageTest, EveryVisitStartsEmptyAndWithoutConsent)
{
    // The first page is filled in and agreed to before the second is created, so any state shared
    // between visits would show up in the new one.
    QTest::mouseClick(login->consentRow()->check(), Qt::LeftButton);
    fill(QStringLiteral("13800000000"), QStringLiteral("pw"));
    auto *again = new Login;
    nav->pushPage(again, Navigator::Transition::none);
    EXPECT_TRUE(again->phoneField()->text().isEmpty());
    EXPECT_TRUE(again->passwordField()->text().isEmpty());
    EXPECT_FALSE(again->consentRow()->agreed());
    // Compares the whole map, so a missing, additional or differently initialised key fails the
    // test. A new page starts with the password masked, hence isVisiblePwd is true.
    const QVariantMap expected{{QStringLiteral("tel"), QString()},
                               {QStringLiteral("pwd"), QString()},
                               {QStringLiteral("isVisiblePwd"), true},
                               {QStringLiteral("agree"), false}};
    EXPECT_EQ(again->form(), expected);
}

} // namespace login_page_form_test
