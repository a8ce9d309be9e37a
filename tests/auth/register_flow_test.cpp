// Registration: invite code, SMS step and password, against the devservice.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QRegularExpression>
#include <QToolButton>

#include <chrono>

#include "app/desktop/desktop_diagnostics.h"
#include "app/desktop/f_tab_bar.h"
#include "app/views/auth/agreement_dialog.h"
#include "app/views/auth/code_login.h"
#include "app/views/auth/register.h"
#include "app/views/auth/register_invite.h"
#include "app/views/auth/register_password.h"
#include "app/views/auth/widgets/pill_button.h"
#include "app/views/auth/widgets/sms_code_button.h"
#include "l10n/s.h"
#include "tests/auth/account_forms_test_support.h"

namespace register_flow_test {

using namespace std::chrono_literals;

namespace {

// A number with no account when a test starts; tests that need it taken or registered do that
// themselves.
const QString kNewPhone = QStringLiteral("13700000042");

class RegisterFlowTest : public AccountFormsTestBase {};

} // namespace

// Walks the invite page through three inputs: blank, wrong and good. The first must not reach the
// service, the second must leave the page usable, and the third must open the SMS step and hold
// the invite page until that step closes.
TEST_F(RegisterFlowTest, TheInviteCodeIsTrimmedSentPlainAndAWrongOneKeepsThePage)
{
    auto *page = open(new Register);
    RegisterInvite *invite = page->invite();
    EXPECT_EQ(invite->title(), S::current()->register_invite_title());
    EXPECT_EQ(invite->field()->placeholderText(), S::current()->register_invite_hint());

    // Four spaces trim to nothing, so this counts as an empty field and the hint comes back as the
    // toast.
    type(invite->field(), QStringLiteral("    "));
    click(invite->button());
    EXPECT_EQ(textToast(invite), S::current()->register_invite_hint());
    // The drain comes before the count, as a request started by the click might not be recorded
    // yet.
    test_wait::drain(4);
    EXPECT_EQ(requestCount(kInvite), 0);

    // The padding proves the trim: the field holds five characters, while the body checked below
    // carries just "X".
    retype(invite->field(), QStringLiteral("  X  "));
    click(invite->button());
    // These checks follow the click with no wait between, because the locked state ends as soon as
    // the answer arrives.
    EXPECT_TRUE(invite->verifying());
    EXPECT_FALSE(invite->field()->isEnabled());
    EXPECT_FALSE(invite->button()->isEnabled());
    EXPECT_EQ(invite->button()->text(), S::current()->auth_verifying());
    WAIT_TRUE(!invite->verifying(), 10000);
    const auto sent = lastRequest(kInvite);
    ASSERT_TRUE(sent.has_value());
    EXPECT_FALSE(sent->newData.has_value()) << "sent plain, outside the envelope";
    ASSERT_TRUE(sent->json.has_value());
    // Comparing the dumped text also proves that the body has no other key.
    EXPECT_EQ(json_util::dump(*sent->json), QStringLiteral(R"({"invitCode":"X"})"));
    WAIT_EQ(toastText(), QStringLiteral("邀请码无效"), 5000);
    EXPECT_EQ(root()->topPage(), page);
    EXPECT_TRUE(invite->field()->isEnabled());
    EXPECT_EQ(invite->button()->text(), S::current()->reset_psw_next());

    // A seeded invite opens the SMS step in registration mode, bare and without a way back.
    retype(invite->field(), QStringLiteral(" 888888 "));
    click(invite->button());
    WAIT_TRUE(qobject_cast<CodeLogin *>(root()->topPage()) != nullptr, 10000);
    auto *sms = qobject_cast<CodeLogin *>(root()->topPage());
    // The trimmed code is handed on to the next page, though the field behind it still holds the
    // spaces, as the last check of this test shows.
    EXPECT_TRUE(sms->isRegister());
    EXPECT_EQ(sms->invitCode(), QStringLiteral("888888"));
    EXPECT_EQ(sms->frame(), nullptr);
    EXPECT_FALSE(sms->backButton()->isVisibleTo(sms));
    EXPECT_EQ(sms->title(), S::current()->login_register_new());
    EXPECT_EQ(sms->subtitleLabel()->text(), S::current()->login_register_subtitle());
    EXPECT_EQ(sms->submitButton()->text(), S::current()->reset_psw_next());
    EXPECT_TRUE(invite->verifying()) << "the invite page waits for the SMS step to close";
    // Closing the SMS step by hand stands for a user who gives up; it must release the invite page
    // with its text untouched.
    ASSERT_TRUE(root()->pop());
    WAIT_TRUE(!invite->verifying(), 5000);
    EXPECT_TRUE(invite->button()->isEnabled());
    EXPECT_EQ(invite->field()->text(), QStringLiteral(" 888888 "));
}

// Runs a table of password pairs through one page. Refused pairs must show a toast and send
// nothing; accepted pairs must lock the page, send one login request and unlock it after the
// refusal.
TEST_F(RegisterFlowTest, ThePasswordRuleAndTheConfirmation)
{
    auto *page = open(new RegisterPassword(kNewPhone, QStringLiteral("000000"), QStringLiteral("888888")));
    EXPECT_EQ(page->title(), S::current()->register_set_password());
    EXPECT_EQ(page->passwordField()->placeholderText(), S::current()->register_password_hint());
    EXPECT_EQ(page->confirmField()->placeholderText(), S::current()->register_password_again());

    struct Case {
        const char *password;
        const char *confirmation;
        const char *toast; // empty: sent
    };
    // The first four pairs match, so only the password rule can refuse them: empty, five
    // characters, six with a space, and six with two that are not ASCII. The fifth passes the rule
    // but differs in its last character. The last two sit on the limits, with six and twenty
    // characters.
    const Case cases[] = {
        {"", "", "请设置6至20位密码，不含空格"},
        {"abc12", "abc12", "请设置6至20位密码，不含空格"},
        {"abc 12", "abc 12", "请设置6至20位密码，不含空格"},
        {"密码abcd", "密码abcd", "请设置6至20位密码，不含空格"},
        {"abc123", "abc124", "两次输入的密码不一致"},
        {"a!c~2Z", "a!c~2Z", ""},
        {"Abcdefghij!123456789", "Abcdefghij!123456789", ""},
    };
    // The page and the recorded requests live through all the cases, so the count is compared with
    // a running total, which ends at 2.
    int sent = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.password);
        retype(page->passwordField(), QString::fromUtf8(c.password));
        retype(page->confirmField(), QString::fromUtf8(c.confirmation));
        click(page->button());
        if (*c.toast) {
            EXPECT_EQ(textToast(page), QString::fromUtf8(c.toast));
            test_wait::drain(4);
            // An unchanged total shows that the refusal was made on the page, before any request.
            EXPECT_EQ(requestCount(kLogin), sent);
        } else {
            ++sent;
            // Read straight after the click, while the request is still on its way; the later
            // waits see the page unlocked again.
            EXPECT_TRUE(page->submitting());
            EXPECT_EQ(page->button()->text(), S::current()->register_in_progress());
            EXPECT_FALSE(page->passwordField()->isEnabled());
            WAIT_TRUE(requestCount(kLogin) == sent, 10000);
            // The code was never sent: refused, and the page is ready again.
            WAIT_TRUE(!page->submitting(), 10000);
            EXPECT_TRUE(page->button()->isEnabled());
            EXPECT_EQ(root()->topPage(), page);
        }
    }
    // A 21st character cannot be typed.
    retype(page->passwordField(), QStringLiteral("Abcdefghij!123456789X"));
    // The twenty characters typed first stay and the final X is dropped, so the rule never gets to
    // see a text that is too long.
    EXPECT_EQ(page->passwordField()->text(), QStringLiteral("Abcdefghij!123456789"));
    retype(page->confirmField(), QStringLiteral("Abcdefghij!123456789X"));
    EXPECT_EQ(page->confirmField()->text(), QStringLiteral("Abcdefghij!123456789"));
}

// There is a single eye mark for the two fields, so each click must change both together, and a
// second click must restore the masking.
TEST_F(RegisterFlowTest, OneEyeShowsAndHidesBothFields)
{
    auto *page = open(new RegisterPassword(kNewPhone, QStringLiteral("000000"), QStringLiteral("888888")));
    type(page->passwordField(), QStringLiteral("abc123"));
    type(page->confirmField(), QStringLiteral("abc123"));
    EXPECT_TRUE(page->hidden());
    EXPECT_EQ(page->passwordField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(page->confirmField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(page->eyeMark()->toolTip(), S::current()->auth_show_password());
    click(page->eyeMark());
    EXPECT_EQ(page->passwordField()->displayText(), QStringLiteral("abc123"));
    EXPECT_EQ(page->confirmField()->displayText(), QStringLiteral("abc123"));
    EXPECT_EQ(page->eyeMark()->toolTip(), S::current()->auth_hide_password());
    click(page->eyeMark());
    EXPECT_EQ(page->passwordField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(page->confirmField()->echoMode(), QLineEdit::Password);
}

// Goes through the whole registration by way of the pages: invite, SMS code, password, home. It
// then signs in with the new password, and finally searches the debug output and the diagnostics
// report for the two secrets used on the way.
TEST_F(RegisterFlowTest, ANewUserRegistersReachesTheHomeShellAndSignsInAgainWithThePassword)
{
    const QString password = QStringLiteral("Reg!ster-2026");
    // Created before the first page opens, so that the output of every step is captured.
    auth_test::DebugCapture debug;
    auto *page = open(new Register);
    type(page->invite()->field(), QStringLiteral("TELVI2026"));
    click(page->invite()->button());
    WAIT_TRUE(qobject_cast<CodeLogin *>(root()->topPage()) != nullptr, 10000);
    auto *sms = qobject_cast<CodeLogin *>(root()->topPage());

    type(sms->phoneField(), kNewPhone);
    click(sms->codeButton());
    // The button counts down once the code request has gone through, which makes it safe to read
    // the request and the code after this wait.
    WAIT_TRUE(sms->codeButton()->ticking(), 10000);
    const auto asked = lastRequest(kGetCode);
    ASSERT_TRUE(asked && asked->newData);
    EXPECT_EQ(json_util::text(*asked->newData, "modelKey"), QStringLiteral("register"));
    const QString code = smsCodeFor(kNewPhone);
    // The typed code, the expected requests and the leak search all depend on this value, so the
    // test stops here without it.
    ASSERT_EQ(code.size(), 6);

    type(sms->codeField(), code);
    // The consent is ticked on the page itself, so the submit leads to the password step without a
    // dialog in between.
    click(sms->consentRow()->check());
    click(sms->submitButton());
    WAIT_TRUE(qobject_cast<RegisterPassword *>(root()->topPage()) != nullptr, 10000);
    const auto checked = lastRequest(kCheckSmsCode);
    ASSERT_TRUE(checked && checked->newDataPlain);
    // This is a comparison of text, not of parsed JSON, so the order of the keys and the lack of
    // spaces count too.
    EXPECT_EQ(*checked->newDataPlain, QStringLiteral(R"({"phone":"%1","code":"%2"})").arg(kNewPhone, code));
    EXPECT_TRUE(sms->submitting()) << "the SMS step waits for the password step";

    auto *pwd = qobject_cast<RegisterPassword *>(root()->topPage());
    type(pwd->passwordField(), password);
    type(pwd->confirmField(), password);
    click(pwd->button());
    // The password step is what sends the login request; a total of one shows that the SMS step
    // only checked the code.
    WAIT_TRUE(requestCount(kLogin) == 1, 10000);
    const auto sent = lastRequest(kLogin);
    ASSERT_TRUE(sent && sent->newData);
    const Json &params = *sent->newData;
    EXPECT_EQ(params.value("loginName", Json()), Json(kNewPhone.toStdString()));
    // With type "2" the password parameter carries the SMS code, and the chosen password travels
    // separately in registerPassword.
    EXPECT_EQ(params.value("loginPsw", Json()), Json(code.toStdString()));
    EXPECT_EQ(params.value("loginType", Json()), Json("2"));
    EXPECT_EQ(params.value("invitCode", Json()), Json("TELVI2026"));
    EXPECT_EQ(params.value("loginOnly", Json()), Json(false));
    EXPECT_EQ(params.value("registrationOnly", Json()), Json(true));
    EXPECT_EQ(params.value("registerPassword", Json()), Json(password.toStdString()));

    // The user record is filled after the answer has been handled, later than the request seen
    // above, so it needs its own wait.
    WAIT_TRUE(UserInfoVm::instance().currentUser().phone == kNewPhone, 10000);
    const QString uid = UserInfoVm::instance().currentUser().uid();
    EXPECT_TRUE(accounts().hasAccount(uid));
    advance(1000ms);
    EXPECT_TRUE(topIs<FTabBar>()) << "the new user is at home";

    // The password registered is the password that signs in; the code was spent with the registration.
    EXPECT_EQ(login(auth_test::passwordLogin(kNewPhone, password)).status, 10000);
    // The wrong password is the counterpart to the line above: without it, a service that accepted
    // anything would pass.
    EXPECT_NE(login(auth_test::passwordLogin(kNewPhone, QStringLiteral("wrong-pass"))).status, 10000);
    EXPECT_TRUE(smsCodeFor(kNewPhone).isEmpty());
    advance(1300ms);

    // The report is made last, after the registration and both sign-ins, so anything they left
    // behind can appear in it.
    const QString report = run(DesktopDiagnostics::instance().report());
    QStringList seen = debug.lines();
    seen << report;
    // The code as a number of its own (not six digits inside a longer one, such as a time stamp).
    const QRegularExpression codeAlone(QStringLiteral("(?<![0-9])%1(?![0-9])").arg(code));
    // With the code 123456 the pattern finds "code=123456" but not "1712345678". The password is
    // searched for as a plain substring, since it is too distinctive to turn up by chance.
    for (const QString &text : seen) {
        EXPECT_FALSE(codeAlone.match(text).hasMatch()) << "the code leaked in: " << text.toStdString();
        EXPECT_FALSE(text.contains(password)) << "the password leaked in: " << text.toStdString();
    }
}

// Calls the login service without any page, so the refusals tested are its own and not those of
// the form. Each case spoils one value and keeps the others good, which ties each message to one
// check.
TEST_F(RegisterFlowTest, TheServiceRefusesARegistrationWithoutAGoodInviteAFreePhoneAGoodPasswordOrTheCode)
{
    // This account makes the second case's number a taken one, and it is already included in the
    // count taken next.
    accounts().addUser(QStringLiteral("40040"), QStringLiteral("13700000001"), QStringLiteral("Taken-pw1"),
                       QStringLiteral("Ann"));
    const int before = accounts().accountCount();
    ASSERT_TRUE(run(ApiLogin::instance().getCode(kNewPhone, QStringLiteral("register"))).isSuccess());
    const QString code = smsCodeFor(kNewPhone);
    ASSERT_EQ(code.size(), 6);
    // The code is random to the test, so a fixed wrong one could match it; if the code is "000000"
    // the test uses "111111" instead.
    const QString wrong =
        code == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    struct Case {
        const char *name;
        QString phone;
        QString code;
        QString invite;
        QString password;
        const char *msg;
    };
    const QString good = QStringLiteral("Good-pass1");
    const Case cases[] = {
        {"unknown invite", kNewPhone, code, QStringLiteral("123"), good, "邀请码无效"},
        {"phone taken", QStringLiteral("13700000001"), code, QStringLiteral("888888"), good,
         "该手机号已注册"},
        {"password with a space", kNewPhone, code, QStringLiteral("888888"), QStringLiteral("bad pass"),
         "请设置6至20位密码，不含空格"},
        {"login code for a registration", kNewPhone, wrong, QStringLiteral("888888"), good,
         "验证码错误或已失效"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case keeps a bad value from carrying over into the next one.
        LoginInfo info;
        info.loginName = c.phone;
        info.loginPsw = c.code;
        info.loginType = QStringLiteral("2");
        info.invitCode = c.invite;
        info.loginOnly = false;
        info.registrationOnly = true;
        info.registerPassword = c.password;
        const BaseResponse response = login(info);
        EXPECT_EQ(response.status, AccountEndpoints::kRefusedStatus);
        // The four messages all differ, so a toast left from the case before cannot satisfy this
        // wait.
        WAIT_EQ(toastText(), QString::fromUtf8(c.msg), 5000);
        EXPECT_EQ(accounts().accountCount(), before);
    }
    // The refusals spent nothing: the code still registers.
    LoginInfo info;
    // Same phone and code as in the refused cases, now with every value good.
    info.loginName = kNewPhone;
    info.loginPsw = code;
    info.loginType = QStringLiteral("2");
    info.invitCode = QStringLiteral("888888");
    info.loginOnly = false;
    info.registrationOnly = true;
    info.registerPassword = good;
    EXPECT_EQ(login(info).status, 10000);
    // Exactly one more than before: the refused attempts created no account, not even a partial
    // one.
    EXPECT_EQ(accounts().accountCount(), before + 1);
    advance(1300ms);
}

} // namespace register_flow_test
