// The SMS-code login page against the devservice, as a user goes through it.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <chrono>

#include "app/desktop/desktop_login_layout.h"
#include "app/desktop/f_tab_bar.h"
#include "app/views/auth/agreement_dialog.h"
#include "app/views/auth/code_login.h"
#include "app/views/auth/login.h"
#include "app/views/auth/widgets/consent_row.h"
#include "app/views/auth/widgets/pill_button.h"
#include "app/views/auth/widgets/sms_code_button.h"
#include "l10n/s.h"
#include "tests/auth/account_forms_test_support.h"

namespace code_login_test {

using namespace std::chrono_literals;

namespace {

const QString kUid = QStringLiteral("40001");
const QString kPhone = QStringLiteral("13900000001");

// Every test starts with one registered account and the code page opened in login mode. The base
// SetUp has to run first, as the account service and the navigator are used right after it.
class CodeLoginTest : public AccountFormsTestBase {
protected:
    void SetUp() override
    {
        AccountFormsTestBase::SetUp();
        accounts().addUser(kUid, kPhone, QStringLiteral("Secret-pass1"), QStringLiteral("Ann"));
        page = open(new CodeLogin(false));
    }

    // Null whenever the top widget is something else, so tests use it both to wait for the dialog
    // and to show that none opened.
    AgreementDialog *consentDialog() const { return qobject_cast<AgreementDialog *>(root()->topWidget()); }

    // Asks for a code for the typed phone and answers the one the service sent.
    QString requestCode()
    {
        // Counted relative to earlier requests, so the helper also works when a code was asked for
        // before.
        const int before = requestCount(kGetCode);
        click(page->codeButton());
        // Waits for both the request and the countdown. On a timeout the result is an empty
        // string, which callers have to check, as the sign-in test does with its size of 6.
        if (!test_wait::until(
                [&] { return requestCount(kGetCode) == before + 1 && page->codeButton()->ticking(); }))
            return QString();
        // Looks the code up by the phone in the form, so it fits whatever the test typed.
        return smsCodeFor(page->form().value(QStringLiteral("tel")).toString());
    }

    // Not owned by the fixture. After a successful login the home shell takes the page's place, so
    // do not rely on this pointer from then on.
    CodeLogin *page = nullptr;
};

} // namespace

TEST_F(CodeLoginTest, LoginModeSitsInTheLoginFrameWithItsTexts)
{
    EXPECT_NE(page->frame(), nullptr);
    EXPECT_EQ(page->title(), S::current()->login_code_title());
    EXPECT_EQ(page->subtitleLabel()->text(), S::current()->login_code_subtitle());
    EXPECT_EQ(page->submitButton()->text(), QStringLiteral("登录"));
    EXPECT_TRUE(page->backButton()->isVisibleTo(page)) << "pushed over a page, it can go back";
    EXPECT_EQ(page->codeButton()->text(), QStringLiteral("获取验证码"));

    // The link to the password login pushes it.
    emit page->passwordLoginLink()->linkActivated(QStringLiteral("go"));
    // Lets the event loop run, so that the pushed page is in place before it is looked at.
    test_wait::drain(2);
    EXPECT_TRUE(topIs<Login>());
}

// The phone is checked before the code: empty first, then its format, and the code only once the
// phone passes. With no phone but "123456" as the code, the toast is about the phone. None of
// these rows gets as far as the consent dialog.
TEST_F(CodeLoginTest, TheCodeButtonAndTheSubmitCheckThePhoneFirstAndSendNothing)
{
    struct Case {
        const char *tel;
        const char *code;
        const char *toast;
        bool viaCodeButton;
    };
    const Case cases[] = {
        {"", "", "手机号不能为空", true},
        {"1390000000", "", "手机号格式不正确", true},
        {"", "123456", "手机号不能为空", false},
        {"139000000", "123456", "手机号格式不正确", false},
        {"13900000001", "", "验证码不能为空", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.tel) + " / " + c.code + (c.viaCodeButton ? " code button" : " submit"));
        // The rows share one page, so both fields are replaced each time, also with empty text.
        retype(page->phoneField(), QString::fromUtf8(c.tel));
        retype(page->codeField(), QString::fromUtf8(c.code));
        // The casts give both branches one type, as the two buttons are of different classes.
        click(c.viaCodeButton ? static_cast<QWidget *>(page->codeButton())
                              : static_cast<QWidget *>(page->submitButton()));
        EXPECT_EQ(textToast(page), QString::fromUtf8(c.toast));
        // Gives a dialog that opens late the time to appear before its absence is checked.
        test_wait::drain(4);
        EXPECT_EQ(consentDialog(), nullptr);
    }
    // Looks at every request and not only at code requests, so a login sent by mistake would fail
    // it too.
    EXPECT_TRUE(dev().requests().isEmpty());
}

// Characters that are not digits are dropped one by one and do not spoil the rest of the input:
// "12ab34-5 6" becomes "123456".
TEST_F(CodeLoginTest, TheCodeFieldTakesSixDigitsAndNoLetters)
{
    type(page->codeField(), QStringLiteral("12ab34-5 6"));
    EXPECT_EQ(page->codeField()->text(), QStringLiteral("123456"));
    type(page->codeField(), QStringLiteral("7"));
    EXPECT_EQ(page->codeField()->text(), QStringLiteral("123456")) << "a seventh digit is refused";
    EXPECT_EQ(page->form().value(QStringLiteral("code")).toString(), QStringLiteral("123456"));
    // retype clears the field first, so an empty field shows that no letter got in.
    retype(page->codeField(), QStringLiteral("abc"));
    EXPECT_TRUE(page->codeField()->text().isEmpty());

    // The phone field the same way: digits, at most eleven.
    type(page->phoneField(), QStringLiteral("139a0000-0001 99"));
    // The input holds thirteen digits, 1390000000199, of which the first eleven are kept.
    EXPECT_EQ(page->phoneField()->text(), QStringLiteral("13900000001"));
}

// Goes the whole way: ask for a code, type it, consent in the dialog, log in while the reply is
// held, then let it go and reach the home shell.
TEST_F(CodeLoginTest, TheSentCodeSignsInWithOneTypeTwoRequestAndReachesTheHomeShell)
{
    type(page->phoneField(), kPhone);
    const QString code = requestCode();
    ASSERT_EQ(code.size(), 6);
    const auto asked = lastRequest(kGetCode);
    ASSERT_TRUE(asked && asked->newData);
    EXPECT_EQ(json_util::dump(*asked->newData),
              QStringLiteral(R"({"phone":"13900000001","modelKey":"login"})"));
    // The test moves the clock by hand, so exactly one second of the countdown has passed and the
    // label is predictable.
    advance(1000ms);
    EXPECT_EQ(page->codeButton()->text(), QStringLiteral("59s后重发"));

    type(page->codeField(), code);
    // The button takes its active colour once both fields are filled, although consent has not
    // been given yet.
    EXPECT_EQ(page->buttonColor(), PillButton::primary(true));
    click(page->submitButton());
    ASSERT_TRUE(test_wait::until([&] { return consentDialog() != nullptr; }));
    EXPECT_EQ(requestCount(kLogin), 0) << "nothing before consent";

    // The service holds its answer: the button is disabled, and a second press sends nothing.
    accounts().setLoginSwitch(AccountEndpoints::LoginSwitch::hold);
    // The reply is set to be held before this click, because confirming ticks the consent row and
    // sends the login straight away.
    click(consentDialog()->confirmButton());
    WAIT_TRUE(requestCount(kLogin) == 1 && dev().heldCount() == 1, 10000);
    EXPECT_TRUE(page->consentRow()->agreed());
    EXPECT_TRUE(page->submitting());
    EXPECT_FALSE(page->submitButton()->isEnabled());
    click(page->submitButton());
    // A disabled button ignores clicks, so the handler is also called directly: it has to refuse a
    // second run by itself while one is under way.
    page->handleSubmit();
    test_wait::drain(4);
    EXPECT_EQ(requestCount(kLogin), 1);

    const auto sent = lastRequest(kLogin);
    ASSERT_TRUE(sent && sent->newData);
    const Json &params = *sent->newData;
    // Looked up with a default, so a missing key shows as a failed comparison with null.
    EXPECT_EQ(params.value("loginName", Json()), Json("13900000001"));
    EXPECT_EQ(params.value("loginPsw", Json()), Json(code.toStdString()));
    EXPECT_EQ(params.value("loginType", Json()), Json("2"));
    // An empty text and not null, as in the code login's expected payload among the request tests.
    EXPECT_EQ(params.value("invitCode", Json()), Json(""));
    EXPECT_EQ(params.value("loginOnly", Json()), Json(true));
    EXPECT_EQ(params.value("registrationOnly", Json()), Json(false));
    EXPECT_FALSE(params.contains("registerPassword"));

    accounts().setLoginSwitch(AccountEndpoints::LoginSwitch::normal);
    dev().releaseHeld();
    // The reply is handled asynchronously; the current user changing is the sign that the login
    // went through.
    WAIT_TRUE(UserInfoVm::instance().currentUser().user_uid == kUid, 10000);
    advance(1000ms);
    EXPECT_TRUE(topIs<FTabBar>()) << "the home shell replaced the code login";
}

TEST_F(CodeLoginTest, ARefusedLoginEnablesTheButtonAgainAndKeepsThePage)
{
    type(page->phoneField(), kPhone);
    type(page->codeField(), QStringLiteral("000000")); // never sent
    // Ticked beforehand, so the submit sends the login directly and opens no dialog.
    click(page->consentRow()->check());
    ASSERT_TRUE(page->form().value(QStringLiteral("agree")).toBool());
    click(page->submitButton());
    WAIT_TRUE(requestCount(kLogin) == 1, 10000);
    // The button is ready only after the refusal has been handled, which is later than the request
    // being counted.
    WAIT_TRUE(!page->submitting(), 10000);
    EXPECT_TRUE(page->submitButton()->isEnabled());
    WAIT_EQ(toastText(), QStringLiteral("手机号或验证码错误"), 5000);
    EXPECT_EQ(root()->topPage(), page);
    EXPECT_FALSE(UserInfoVm::instance().currentUser().user_uid.has_value());

    // Pressed again, it sends again.
    click(page->submitButton());
    // A second request shows that the guard against double submits was lifted, and not just that
    // the button looks enabled.
    WAIT_TRUE(requestCount(kLogin) == 2, 10000);
}

// The status says success, but the data cannot be decrypted. The user must see the general error
// text, stay on the page and not be signed in.
TEST_F(CodeLoginTest, AnUnreadableLoginReplyIsToldAsAnUnknownErrorAndThePageIsReadyAgain)
{
    // A success whose data is no login reply at all.
    dev().queueReply(QString::fromLatin1(kLogin), DevService::plainReply(10000, Json("not a cipher text")));
    type(page->phoneField(), kPhone);
    // Any six digits will do, since the queued reply answers the login whatever code it carries.
    type(page->codeField(), QStringLiteral("123456"));
    click(page->consentRow()->check());
    click(page->submitButton());
    WAIT_EQ(toastText(), S::current()->general_unknown_error(), 10000);
    WAIT_TRUE(!page->submitting(), 5000);
    EXPECT_TRUE(page->submitButton()->isEnabled());
    EXPECT_EQ(root()->topPage(), page);
    EXPECT_FALSE(UserInfoVm::instance().currentUser().user_uid.has_value());
}

} // namespace code_login_test
