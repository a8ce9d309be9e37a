// The phone change flow against the devservice, for a signed-in user.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <chrono>

#include "app/views/auth/reset_phone1.h"
#include "app/views/auth/reset_phone2.h"
#include "app/views/auth/widgets/pill_button.h"
#include "app/views/auth/widgets/sms_code_button.h"
#include "tests/auth/account_forms_test_support.h"

namespace reset_phone_test {

using namespace std::chrono_literals;

namespace {

const QString kUid = QStringLiteral("40030");
const QString kPhone = QStringLiteral("13900000030");
const QString kNewPhone = QStringLiteral("13900000099");
const QString kPassword = QStringLiteral("Phone-pass1");

// Puts each test in the state of a user already signed in under kPhone. The helpers cover the
// flow's two halves: openStepTwo gets from the number page to the code page, and requestCode gets
// a code for the number that page holds.
class ResetPhoneTest : public AccountFormsTestBase {
protected:
    void SetUp() override
    {
        AccountFormsTestBase::SetUp();
        // Signed in as the service signs users in: its token in the headers, the record current and kept.
        const QString token = accounts().addUser(kUid, kPhone, kPassword, QStringLiteral("Ann"));
        Json record = Json::object();
        record["user_uid"] = kUid;
        record["nickname"] = "Ann";
        record["phone"] = kPhone;
        // The service gets the record before token and satoken are added below; only the client's
        // login is built with them.
        dev().setUserRecord(kUid, record);
        record["token"] = token;
        record["satoken"] = token;
        const AuthedInfo info = auth_test::authed(record);
        AppInitConfig::instance().updateBaseMap(info.user_uid, info.token);
        UserInfoVm::instance().updateUserInfo(info);
        // A failed save is fatal here, so the test body does not run. The success test later reads
        // this stored login back.
        ASSERT_TRUE(run(SpUtil::saveUserLoginInfo(info.toJsonText())));
    }

    // Step 1 with `tel`, then step 2 in its place.
    ResetPhone2 *openStepTwo(const QString &tel)
    {
        auto *step1 = open(new ResetPhone1);
        type(step1->phoneField(), tel);
        click(step1->button());
        test_wait::until([&] { return qobject_cast<ResetPhone2 *>(root()->topPage()) != nullptr; }, 5000);
        // Null when step 2 did not come up within the wait, so callers assert on the result before
        // using it.
        return qobject_cast<ResetPhone2 *>(root()->topPage());
    }

    // Returns an empty string when the countdown does not start, which the callers' check for six
    // characters catches. The number is read from step 2's own form, so a number lost between the
    // pages would show up here.
    QString requestCode(ResetPhone2 *step2)
    {
        click(step2->codeButton());
        if (!test_wait::until([&] { return step2->codeButton()->ticking(); }))
            return QString();
        return smsCodeFor(step2->form().value(QStringLiteral("tel")).toString());
    }
};

} // namespace

TEST_F(ResetPhoneTest, StepOneTakesElevenDigitsAndStepTwoTakesItsPlace)
{
    auto *step1 = open(new ResetPhone1);
    EXPECT_EQ(step1->title(), QStringLiteral("请输入新手机号"));
    EXPECT_EQ(step1->button()->text(), QStringLiteral("获取验证码"));
    click(step1->button());
    EXPECT_EQ(textToast(step1), QStringLiteral("手机号不能为空"));
    // The letters are dropped as they are typed, leaving seven digits: no longer empty, but too
    // short, so the next click gets the format message instead of the empty one.
    type(step1->phoneField(), QStringLiteral("139ab0000"));
    EXPECT_EQ(step1->phoneField()->text(), QStringLiteral("1390000"));
    click(step1->button());
    EXPECT_EQ(textToast(step1), QStringLiteral("手机号格式不正确"));
    // Typing continues after the seven digits already there: 1390000 and 0099123 would make
    // fourteen, and the first eleven are 13900000099, which is kNewPhone.
    type(step1->phoneField(), QStringLiteral("0099123"));
    EXPECT_EQ(step1->phoneField()->text(), kNewPhone) << "at most eleven digits";
    click(step1->button());
    WAIT_TRUE(qobject_cast<ResetPhone2 *>(root()->topPage()) != nullptr, 5000);
    auto *step2 = qobject_cast<ResetPhone2 *>(root()->topPage());
    EXPECT_EQ(step2->subtitleLabel()->text(), QStringLiteral("验证码已通过短信发送至") + kNewPhone);
    // The two pages are the asking page and step 2; with step 1 still underneath, the depth would
    // be 3.
    EXPECT_EQ(root()->depth(), 2) << "step 2 replaced step 1";
    EXPECT_TRUE(dev().requests().isEmpty()) << "step 1 requests nothing";

    // Back from step 2 is the page that opened the flow.
    ASSERT_TRUE(step2->backButton()->isVisibleTo(step2));
    ASSERT_TRUE(root()->maybePop());
    EXPECT_EQ(root()->topPage(), asking.data());
}

TEST_F(ResetPhoneTest, AWrongCodeGivesOneToastAndNoChangeRequest)
{
    ResetPhone2 *step2 = openStepTwo(kNewPhone);
    ASSERT_NE(step2, nullptr);
    click(step2->button());
    EXPECT_EQ(textToast(step2), QStringLiteral("验证码不能为空"));
    // Lets the empty-code toast run out, because the test later expects no text toast on this
    // page.
    advance(TextToast::kDefaultDisplayDuration);
    const QString code = requestCode(step2);
    ASSERT_EQ(code.size(), 6);
    EXPECT_EQ(json_util::text(*lastRequest(kGetCode)->newData, "modelKey"), QStringLiteral("tel_change"));
    // Must differ from the issued code whatever that is: 482913 gives 000000, while an issued
    // 000000 gives 111111.
    const QString wrong =
        code == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    type(step2->codeField(), wrong);
    IMToast::overlayHost()->show();
    // Capturing starts before the click, and the texts are later compared as a whole list, so a
    // second or repeated toast fails the test.
    auth_test::OverlayTextCapture overlays(IMToast::overlayHost());
    click(step2->button());
    WAIT_TRUE(requestCount(kCheckCode) == 1, 10000);
    WAIT_EQ(toastText(), QStringLiteral("验证码错误或已失效"), 5000);
    // Gives a late toast or a change request time to appear before the checks that there is none.
    test_wait::drain(6);
    EXPECT_EQ(overlays.texts(), QStringList{QStringLiteral("验证码错误或已失效")});
    EXPECT_EQ(textToast(step2), QString());
    EXPECT_EQ(requestCount(kChangePhone), 0);
    EXPECT_EQ(root()->topPage(), step2);
    EXPECT_EQ(UserInfoVm::instance().currentUser().phone, kPhone);
}

TEST_F(ResetPhoneTest, ASuccessTellsAtOnceReloadsTheNumberAndOnlyTheNewNumberSignsIn)
{
    ResetPhone2 *step2 = openStepTwo(kNewPhone);
    ASSERT_NE(step2, nullptr);
    const QString code = requestCode(step2);
    ASSERT_EQ(code.size(), 6);
    type(step2->codeField(), code);
    click(step2->button());
    WAIT_TRUE(root()->topPage() == asking.data(), 10000);
    EXPECT_EQ(textToast(asking), QStringLiteral("操作成功"));
    const auto change = lastRequest(kChangePhone);
    ASSERT_TRUE(change && change->newDataPlain);
    // Compared as text, so the order of the keys counts as well as their values.
    EXPECT_EQ(*change->newDataPlain,
              QStringLiteral(R"({"newPhone":"%1","code":"%2","userId":"%3"})").arg(kNewPhone, code, kUid));
    // The new number may arrive after the page has closed, hence the wait.
    WAIT_EQ(UserInfoVm::instance().currentUser().phone, std::optional<QString>(kNewPhone), 10000);

    // The kept login still names the old number: the next start asks to sign in.
    run(SpUtil::flushSecureWrites());
    const auto kept = storedLogin();
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->phone, kPhone);

    UserInfoVm::instance().logout();
    // Both sign-ins use the same password, so only the number can make the difference.
    EXPECT_NE(login(auth_test::passwordLogin(kPhone, kPassword)).status, 10000);
    EXPECT_EQ(login(auth_test::passwordLogin(kNewPhone, kPassword)).status, 10000);
    advance(1300ms);
}

TEST_F(ResetPhoneTest, TheServiceRefusesAChangeWithoutTheUsersTokenOrToATakenNumber)
{
    // Another account holds the number before the flow starts. The code entered is the right one,
    // so the refusal comes from the number.
    accounts().addUser(QStringLiteral("40031"), kNewPhone, QStringLiteral("Other-pass1"),
                       QStringLiteral("Bo"));
    ResetPhone2 *step2 = openStepTwo(kNewPhone);
    ASSERT_NE(step2, nullptr);
    const QString code = requestCode(step2);
    ASSERT_EQ(code.size(), 6);
    type(step2->codeField(), code);
    click(step2->button());
    WAIT_TRUE(requestCount(kChangePhone) == 1, 10000);
    WAIT_EQ(toastText(), QStringLiteral("该手机号已被其他账号绑定"), 5000);
    EXPECT_EQ(root()->topPage(), step2);

    // A free number with its own code, asked for another user's account with this user's token.
    const QString freePhone = QStringLiteral("13900000077");
    ASSERT_TRUE(run(ApiLogin::instance().getCode(freePhone, QStringLiteral("tel_change"))).isSuccess());
    const QString freeCode = smsCodeFor(freePhone);
    ASSERT_EQ(freeCode.size(), 6);
    const AuthedInfo self = UserInfoVm::instance().currentUser();
    AuthedInfo other = self;
    // Only the uid changes; the token copied from self remains this user's.
    other.user_uid = QStringLiteral("40031");
    // changePhone takes just a code and a number, so the account it asks for is switched through
    // the current user.
    UserInfoVm::instance().updateUserInfo(other);
    const BaseResponse refused = run(ApiLogin::instance().changePhone(freeCode, freePhone));
    EXPECT_EQ(refused.status, AccountEndpoints::kRefusedStatus);
    // Neither the account named nor the token's owner may have changed.
    EXPECT_EQ(accounts().account(QStringLiteral("40031"))->phone, kNewPhone);
    EXPECT_EQ(accounts().account(kUid)->phone, kPhone);
    // The same request for the own account goes through: it was the account, not the code, that was refused.
    UserInfoVm::instance().updateUserInfo(self);
    // This also shows that the refused request did not use up the code.
    EXPECT_TRUE(run(ApiLogin::instance().changePhone(freeCode, freePhone)).isSuccess());
    EXPECT_EQ(accounts().account(kUid)->phone, freePhone);
}

} // namespace reset_phone_test
