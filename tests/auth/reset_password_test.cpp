// The password reset flow against the devservice.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QToolButton>

#include <chrono>

#include "app/desktop/desktop_diagnostics.h"
#include "app/views/auth/login.h"
#include "app/views/auth/reset_psw1.h"
#include "app/views/auth/reset_psw2.h"
#include "app/views/auth/reset_psw3.h"
#include "app/views/auth/widgets/pill_button.h"
#include "app/views/auth/widgets/sms_code_button.h"
#include "tests/auth/account_forms_test_support.h"

namespace reset_password_test {

using namespace std::chrono_literals;

namespace {

const QString kUid = QStringLiteral("40020");
const QString kPhone = QStringLiteral("13900000020");
const QString kOldPassword = QStringLiteral("Old-pass1");

class ResetPasswordTest : public AccountFormsTestBase {
protected:
    // The account is added after the base is set up, and anew for each test, so a password changed
    // in one test does not affect another.
    void SetUp() override
    {
        AccountFormsTestBase::SetUp();
        accounts().addUser(kUid, kPhone, kOldPassword, QStringLiteral("Ann"));
    }
};

} // namespace

// Opens the first step twice, signed out and then signed in. Signed out, the number is free text
// that can be cleared; signed in, it is filled from the user record and neither typing nor the
// clear mark may change it.
TEST_F(ResetPasswordTest, SignedInTheOwnNumberIsLockedSignedOutTheFieldIsFree)
{
    {
        auto *page = open(new ResetPsw1);
        EXPECT_TRUE(page->editable());
        EXPECT_TRUE(page->phoneField()->text().isEmpty());
        EXPECT_FALSE(page->phoneField()->isReadOnly());
        EXPECT_EQ(page->button()->color(), PillButton::primary(false));
        EXPECT_EQ(page->title(), QStringLiteral("重置密码"));
        EXPECT_EQ(page->subtitleLabel()->text(), QStringLiteral("重置/找回密码"));
        // No filter and no limit on this field.
        type(page->phoneField(), QStringLiteral("ab 1234567890123"));
        // Sixteen characters with letters and a space all survive, which a phone filter or an
        // eleven-digit limit would prevent.
        EXPECT_EQ(page->phoneField()->text(), QStringLiteral("ab 1234567890123"));
        click(page->clearMark());
        EXPECT_TRUE(page->phoneField()->text().isEmpty());
        // The form map is checked beside the field because the next step gets its number from
        // there, and the two could drift apart.
        EXPECT_TRUE(page->form().value(QStringLiteral("tel")).toString().isEmpty());
        root()->pop();
    }
    Json record = auth_test::userRecord(kUid, QStringLiteral("tok"), kPhone);
    // Writing the record directly signs the user in without a request. It has to happen before the
    // page opens, as the second page is expected to start out locked.
    UserInfoVm::instance().updateUserInfo(auth_test::authed(record));
    auto *page = open(new ResetPsw1);
    EXPECT_FALSE(page->editable());
    EXPECT_EQ(page->phoneField()->text(), kPhone);
    EXPECT_TRUE(page->phoneField()->isReadOnly());
    EXPECT_EQ(page->button()->color(), PillButton::primary(true));
    type(page->phoneField(), QStringLiteral("9"));
    click(page->clearMark());
    EXPECT_EQ(page->phoneField()->text(), kPhone) << "the clear mark is inert on the own number";
    EXPECT_EQ(page->form().value(QStringLiteral("tel")).toString(), kPhone);
}

// The cases have 0, 10, 12 and 11 characters. The one with 11 is all letters and still opens step
// 2, so the length alone decides.
TEST_F(ResetPasswordTest, StepOneChecksOnlyTheLength)
{
    struct Case {
        const char *tel;
        const char *toast; // empty: step 2 opens
    };
    const Case cases[] = {
        {"", "手机号不能为空"},
        {"1390000002", "手机号格式不正确"},
        {"139000000200", "手机号格式不正确"},
        {"abcdefghijk", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tel);
        auto *page = open(new ResetPsw1);
        type(page->phoneField(), QString::fromUtf8(c.tel));
        click(page->button());
        if (*c.toast) {
            EXPECT_EQ(textToast(page), QString::fromUtf8(c.toast));
            EXPECT_EQ(root()->topPage(), page);
        } else {
            test_wait::drain(2);
            auto *next = qobject_cast<ResetPsw2 *>(root()->topPage());
            ASSERT_NE(next, nullptr);
            EXPECT_EQ(next->form().value(QStringLiteral("tel")).toString(), QString::fromUtf8(c.tel));
            // This pop closes step 2 and the one after the branch closes step 1, so each case
            // starts from the same stack.
            root()->pop();
        }
        root()->pop();
        test_wait::drain(2);
    }
    // Checked after all the cases: even opening step 2 must not contact the service.
    EXPECT_TRUE(dev().requests().isEmpty());
}

// Opens the third step directly with the values the second would hand over, and tries lengths on
// both sides of the limits.
TEST_F(ResetPasswordTest, StepThreeSendsSixToTwelveUnitsAndRefusesFiveAndThirteen)
{
    // The code is one the service never issued, so each accepted password ends in a refusal and
    // the same page can serve all the cases.
    const QVariantMap step2{{QStringLiteral("tel"), kPhone},
                            {QStringLiteral("code"), QStringLiteral("000000")}};
    auto *page = open(new ResetPsw3(QVariant(step2)));
    EXPECT_EQ(page->passwordField()->echoMode(), QLineEdit::Password);
    struct Case {
        QString pwd;
        const char *toast; // empty: sent
    };
    // Five and thirteen are just outside the range. "a b c!" is six long and shows that spaces are
    // allowed; the last has twelve characters but 36 bytes in UTF-8, so the limit counts QString
    // units, not bytes.
    const Case cases[] = {
        {QString(), "密码不能为空"},
        {QStringLiteral("12345"), "请输入6~12位密码"},
        {QStringLiteral("1234567890123"), "请输入6~12位密码"},
        {QStringLiteral("a b c!"), ""},
        {QStringLiteral("密码密码密码密码密码密码"), ""},
    };
    int sent = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pwd.toStdString());
        retype(page->passwordField(), c.pwd);
        // The field must hold all thirteen characters, otherwise the upper limit would be tested
        // with a shortened text.
        ASSERT_EQ(page->passwordField()->text(), c.pwd);
        click(page->button());
        if (*c.toast) {
            EXPECT_EQ(textToast(page), QString::fromUtf8(c.toast));
            test_wait::drain(4);
        } else {
            ++sent;
            WAIT_TRUE(requestCount(kResetPsw) == sent, 10000);
            const auto request = lastRequest(kResetPsw);
            ASSERT_TRUE(request && request->newData);
            EXPECT_EQ(json_util::text(*request->newData, "psw"), c.pwd);
            EXPECT_EQ(json_util::text(*request->newData, "phone"), kPhone);
            EXPECT_TRUE(request->newData->at("uid").is_null()) << "nobody is signed in";
            // The code was never sent, so the service refuses and the page stays.
            WAIT_EQ(toastText(), QStringLiteral("验证码错误或已失效"), 5000);
            EXPECT_EQ(root()->topPage(), page);
        }
        // Holds for both branches: a refused input adds no request, and an accepted one adds
        // exactly one.
        EXPECT_EQ(requestCount(kResetPsw), sent);
        // The button never disables.
        EXPECT_TRUE(page->button()->isEnabled());
    }
    // The eye shows the text.
    click(page->eyeMark());
    EXPECT_EQ(page->passwordField()->echoMode(), QLineEdit::Normal);
    // The flag reads false while the text is shown, the reverse of what its name suggests.
    EXPECT_FALSE(page->form().value(QStringLiteral("isVisiblePwd")).toBool());
}

// Follows a reset from the login page through all three steps and back. Afterwards the new
// password must sign in, while the old password and the credential stored before the reset must
// both fail, and neither the code nor the new password may appear in the output.
TEST_F(ResetPasswordTest, AResetBegunAtLoginEndsThereAndOnlyTheNewPasswordSignsIn)
{
    // An installation that signed in before keeps a re-login credential.
    ASSERT_EQ(login(auth_test::passwordLogin(kPhone, kOldPassword)).status, 10000);
    // Kept from before the logout, so that the old credential can be put back after the password
    // has changed.
    const AuthedInfo before = UserInfoVm::instance().currentUser();
    ASSERT_TRUE(before.userPsw.has_value());
    UserInfoVm::instance().logout();
    advance(1300ms);

    const QString newPassword = QStringLiteral("New-pass-2");
    auth_test::DebugCapture debug;
    // This local hides the fixture's login() from here on, which is why the later calls go through
    // this->.
    auto *login = new Login;
    // Makes the login page the only one on the stack, so a depth of 1 at the end proves that the
    // reset pages were removed.
    root()->pushAndRemoveAllPage(login, Navigator::Transition::none);
    test_wait::drain(2);
    // The signal is emitted directly, which spares the test from finding the link's position
    // inside the label.
    emit login->forgetLink()->linkActivated(QStringLiteral("go"));
    WAIT_TRUE(topIs<ResetPsw1>(), 5000);
    auto *step1 = qobject_cast<ResetPsw1 *>(root()->topPage());
    ASSERT_TRUE(step1->editable());
    type(step1->phoneField(), kPhone);
    click(step1->button());
    WAIT_TRUE(topIs<ResetPsw2>(), 5000);

    auto *step2 = qobject_cast<ResetPsw2 *>(root()->topPage());
    // Pressed before any code was asked for, to check the empty field first; the page stays open
    // for the rest of the flow.
    click(step2->button());
    EXPECT_EQ(textToast(step2), QStringLiteral("验证码不能为空"));
    click(step2->codeButton());
    WAIT_TRUE(step2->codeButton()->ticking(), 10000);
    EXPECT_EQ(json_util::text(*lastRequest(kGetCode)->newData, "modelKey"),
              QStringLiteral("password_change"));
    // Taps during the count send nothing.
    advance(1000ms);
    click(step2->codeButton());
    test_wait::drain(4);
    // Still the one request from the first press, although the button was pressed again during the
    // count.
    EXPECT_EQ(requestCount(kGetCode), 1);
    const QString code = smsCodeFor(kPhone);
    ASSERT_EQ(code.size(), 6);
    type(step2->codeField(), code);
    click(step2->button());
    WAIT_TRUE(topIs<ResetPsw3>(), 10000);

    auto *step3 = qobject_cast<ResetPsw3 *>(root()->topPage());
    type(step3->passwordField(), newPassword);
    click(step3->button());
    WAIT_TRUE(topIs<Login>(), 10000);
    EXPECT_EQ(root()->depth(), 1) << "the three reset pages are gone";
    EXPECT_EQ(root()->topPage(), login);
    EXPECT_EQ(textToast(login), QStringLiteral("操作成功"));

    EXPECT_EQ(this->login(auth_test::passwordLogin(kPhone, newPassword)).status, 10000);
    // Signs the user out again so that the old password is tried from a signed-out state, as the
    // new one was.
    UserInfoVm::instance().logout();
    EXPECT_NE(this->login(auth_test::passwordLogin(kPhone, kOldPassword)).status, 10000);
    // The credential kept from before the reset no longer signs in.
    UserInfoVm::instance().updateUserInfo(before);
    EXPECT_NE(this->login(auth_test::silentLogin(before), true).status, 10000);
    advance(1300ms);

    const QString report = run(DesktopDiagnostics::instance().report());
    QStringList seen = debug.lines();
    seen << report;
    // The digits must stand alone, so a longer number that happens to contain the code does not
    // count as a leak.
    const QRegularExpression codeAlone(QStringLiteral("(?<![0-9])%1(?![0-9])").arg(code));
    for (const QString &text : seen) {
        EXPECT_FALSE(codeAlone.match(text).hasMatch()) << "the code leaked in: " << text.toStdString();
        EXPECT_FALSE(text.contains(newPassword)) << "the password leaked in: " << text.toStdString();
    }
}

} // namespace reset_password_test
