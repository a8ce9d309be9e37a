// The real-name check: the number rule, the reading of the service's verdict, the page's two states and
// its submission against the devservice, and that the typed name and number end up nowhere but there.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>

#include "app/api/api_my_info.h"
#include "app/desktop/desktop_diagnostics.h"
#include "app/generated/toolkit_locale.h"
#include "app/http/base_response.h"
#include "app/utils/aes_util.h"
#include "app/views/auth/name_auth_view.h"
#include "l10n/s.h"
#include "tests/account/account_test_support.h"

namespace name_auth_test {

// The account each fixture test signs in as; the same id keys the service's stored flag and must
// come back as "userId" in the submission.
const QString kUid = QStringLiteral("70001");
// Requests are counted per path, so a submission and the check made when the page opens can be
// told apart.
const char kVerifyPath[] = "io-user/api/realNameAuthentication/verify";
const char kFlagPath[] = "io-user/api/remote/user/realNameAuthentication";

// The default msg is an empty string that is present; passing std::nullopt instead builds a reply
// with no message at all, a difference the message test relies on.
BaseResponse replyWith(const Json &data, std::optional<QString> msg = QString())
{
    BaseResponse response(10000, std::move(msg));
    response.data = data;
    return response;
}

// Two forms pass: 15 digits, or 17 digits followed by a digit or an X in either case. Spaces
// around the number are ignored, but one inside fails even when it brings the length to 18, as in
// "1101011990 0307123". The same 17 digits pass with both 4 and X at the end, so the last
// character is checked for its form and not as a checksum. The full-width row has 15 digits and
// would slip through a digit test that accepts any Unicode digit.
TEST(NameAuthRules, TheIdNumberRule)
{
    const std::pair<const char *, bool> cases[] = {
        {"110101199003071234", true},
        {"11010119900307123X", true},
        {"11010119900307123x", true},
        {"110101900307123", true},
        {" 110101900307123 ", true},
        {"11010190030712X", false},
        {"1101019003071234", false},
        {"11010119900307123", false},
        {"1101011990 0307123", false},
        {"11010119900307123Y", false},
        {"", false},
        {"X10101199003071234", false},
        {"１１０１０１９００３０７１２３", false},
    };
    for (const auto &[text, valid] : cases) {
        SCOPED_TRACE(text);
        // The table is UTF-8, and the full-width digits take several bytes each, so the text must
        // be decoded before its length means anything.
        EXPECT_EQ(NameAuthView::_isValidIdCard(QString::fromUtf8(text)), valid);
    }
}

// The verdict has three values: true, false, and none for a reply that says nothing usable. A
// non-null "verified" decides alone, so 0 beside "PASS" is false, while a null one lets "status"
// decide. For "status" text, "PASS" counts in exactly that case; "pass" and "FAIL" give none, not
// false. Integer 1 is true and 2 is false, but the floating-point 1.0 is none. A string is read as
// JSON when it holds an object, yet the string "true" gives none.
TEST(NameAuthRules, TheVerdictOfAReply)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")});
    // An empty optional compares unequal to one holding false, so the table tells "no verdict"
    // from "not verified".
    const std::optional<bool> none;
    const std::pair<Json, std::optional<bool>> cases[] = {
        {Json(nullptr), none},
        {Json(true), true},
        {Json(false), false},
        {Json(1), true},
        {Json(0), false},
        {Json(2), false},
        {Json(1.0), none},
        {Json{{"verified", "TRUE"}}, true},
        {Json{{"verified", "1"}}, true},
        {Json{{"verified", "yes"}}, false},
        {Json{{"verified", 0}, {"status", "PASS"}}, false},
        {Json{{"verified", 1}}, true},
        {Json{{"verified", false}, {"status", "PASS"}}, false},
        {Json{{"status", "PASS"}}, true},
        {Json{{"status", "pass"}}, none},
        {Json{{"status", "FAIL"}}, none},
        {Json{{"status", 1}}, true},
        {Json{{"status", 0}}, false},
        {Json{{"verified", nullptr}, {"status", "PASS"}}, true},
        {Json::object(), none},
        {Json(""), none},
        {Json("{\"verified\":true}"), true},
        {Json("{\"status\":\"PASS\"}"), true},
        {Json("true"), none},
        {Json("not json"), none},
        {Json::array({true}), none},
    };
    for (const auto &[data, verdict] : cases) {
        SCOPED_TRACE(json_util::dump(data).toStdString());
        EXPECT_EQ(NameAuthView::_parseVerifySuccess(replyWith(data)), verdict);
    }
}

// The text can come from the reply's own message or from "message", "msg" or "verifyMsg" in its
// data, where "message" wins when all three are there. Data without such a key, or that is not an
// object, gives an empty string.
TEST(NameAuthRules, TheMessageOfAReply)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")});
    // The envelope's message is encrypted here and expected back as plain text, so the parser has
    // to decrypt it.
    EXPECT_EQ(NameAuthView::_parseVerifyMessage(
                  replyWith(Json::object(), AesUtil::encrypt(QStringLiteral("核验失败")))),
              QStringLiteral("核验失败"));
    EXPECT_EQ(NameAuthView::_parseVerifyMessage(replyWith(Json{{"verifyMsg", "姓名不符"}})),
              QStringLiteral("姓名不符"));
    EXPECT_EQ(NameAuthView::_parseVerifyMessage(
                  replyWith(Json{{"verifyMsg", "c"}, {"msg", "b"}, {"message", "a"}})),
              QStringLiteral("a"));
    // Data that arrives as a string holding a JSON object is unpacked first; "[1]" below is also
    // valid JSON but has no keys to read.
    EXPECT_EQ(NameAuthView::_parseVerifyMessage(replyWith(Json("{\"msg\":\"号码有误\"}"))),
              QStringLiteral("号码有误"));
    EXPECT_EQ(NameAuthView::_parseVerifyMessage(replyWith(Json{{"other", "x"}})), QString());
    EXPECT_EQ(NameAuthView::_parseVerifyMessage(replyWith(Json(true))), QString());
    EXPECT_EQ(NameAuthView::_parseVerifyMessage(replyWith(Json("[1]"))), QString());
    // No message at all is no message (not the text "null").
    EXPECT_EQ(NameAuthView::_parseVerifyMessage(replyWith(Json(nullptr), std::nullopt)), QString());
    // Nor is the reason phrase of the status line that stands in for an absent "msg".
    BaseResponse noMsg = replyWith(Json{{"verifyMsg", "姓名不符"}}, QStringLiteral("OK"));
    // With the flag set, "OK" is passed over and the data's verifyMsg is used; once the data is
    // null too, nothing is left and the result is empty.
    noMsg.msgIsReasonPhrase = true;
    EXPECT_EQ(NameAuthView::_parseVerifyMessage(noMsg), QStringLiteral("姓名不符"));
    noMsg.data = Json(nullptr);
    EXPECT_EQ(NameAuthView::_parseVerifyMessage(noMsg), QString());
}

// Runs the page against the devservice with a signed-in user. A test opens the page with
// openChecked(), sets the service's next answer with scriptVerdict(), then calls submit() and
// waits for the outcome itself.
class NameAuthTest : public AccountPagesTestBase {
protected:
    void SetUp() override
    {
        // The base fixture has to be set up before its signIn() is used.
        AccountPagesTestBase::SetUp();
        signIn(kUid);
    }

    // Takes the reply's status, data and message apart from passes, so a test can pair any reply
    // shape with either outcome on the service's side. It returns void because the ASSERT macros
    // need that; a failed one leaves this helper, not the calling test.
    void scriptVerdict(std::int64_t status, const Json &data, const QString &msg, bool passes)
    {
        QNetworkAccessManager manager;
        QNetworkRequest request(
            QUrl(dev().baseUrl() + QStringLiteral("/devservice/users/real-name-verdict")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        Json body = Json::object();
        body["status"] = status;
        body["data"] = data;
        body["msg"] = msg;
        body["passes"] = passes;
        // Declared after the manager, so the reply is destroyed first. The manager is its parent
        // and would otherwise delete it a second time.
        std::unique_ptr<QNetworkReply> reply(manager.post(request, json_util::dumpUtf8(body)));
        ASSERT_TRUE(test_wait::until([&] { return reply->isFinished(); }));
        ASSERT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    }

    // The page after its opening check has answered.
    NameAuthView *openChecked()
    {
        // The check's answer is stored on the record (which notifies) before the page rebuilds.
        QSignalSpy stored(&UserInfoVm::instance(), &UserInfoVm::changed);
        // Counted before the page exists, so the wait below needs one new request and is not met
        // by an earlier one.
        const int before = requestCount(kFlagPath);
        auto *page = open(new NameAuthView);
        EXPECT_TRUE(test_wait::until([&] { return requestCount(kFlagPath) == before + 1; }, 10000));
        // The spy was attached before the page opened, so a signal that comes early is still
        // counted.
        EXPECT_TRUE(test_wait::forSpy(stored, 1, 10000));
        // Lets the rebuild that follows the notification run; without it a caller could read the
        // visibility of the two views from before the answer.
        test_wait::drain(2);
        return page;
    }

    // Does not wait for the answer: callers wait for the request count, the toast or the success
    // view.
    void submit(NameAuthView *page, const QString &name, const QString &id)
    {
        retype(page->nameField(), name);
        retype(page->idField(), id);
        click(page->submitButton());
    }
};

TEST_F(NameAuthTest, AVerifiedUserOpensOnTheSuccessView)
{
    // Must be set before the page opens, because the opening check reads it. The service gives the
    // string "1", which has to end up as true on the user's record.
    dev().setRealNameFlag(kUid, Json("1"));
    NameAuthView *page = openChecked();
    EXPECT_TRUE(page->successView()->isVisible());
    EXPECT_FALSE(page->formView()->isVisible());
    EXPECT_EQ(UserInfoVm::instance().currentUser().realNameAuthenticationFlag, true);
}

TEST_F(NameAuthTest, InputIsCheckedBeforeAnythingIsSent)
{
    NameAuthView *page = openChecked();
    ASSERT_TRUE(page->formView()->isVisible());
    struct Case {
        QString name;
        QString id;
        QString toast;
    };
    // The first row pairs a blank name with a valid number, so its toast can come from the name
    // check alone; the others pair a good name with a number that breaks the rule.
    const Case cases[] = {
        {QStringLiteral("   "), QStringLiteral("110101199003071234"), S::current()->pay_card_name_missing()},
        {QStringLiteral("王小明"), QStringLiteral("11010190030712X"), S::current()->name_auth_bad_id()},
        {QStringLiteral("王小明"), QStringLiteral("1101011990030712"), S::current()->name_auth_bad_id()},
        {QStringLiteral("王小明"), QStringLiteral("11010119900307123"), S::current()->name_auth_bad_id()},
        {QStringLiteral("王小明"), QStringLiteral("1101011990 0307123"), S::current()->name_auth_bad_id()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        submit(page, c.name, c.id);
        EXPECT_EQ(toastOver(page), c.toast);
    }
    // Gives a request sent by mistake time to show up before the count is compared with zero.
    test_wait::drain(4);
    EXPECT_EQ(requestCount(kVerifyPath), 0);
}

TEST_F(NameAuthTest, APassIsSentTrimmedWithAnUpperCaseXAndShowsTheSuccessView)
{
    NameAuthView *page = openChecked();
    // passes is true so that the service also remembers the user as verified, which the last check
    // of this test asks for.
    scriptVerdict(10000, Json{{"verified", "TRUE"}}, QString(), true);
    submit(page, QStringLiteral("  王小明 "), QStringLiteral(" 11010119900307123x "));
    WAIT_TRUE(page->successView()->isVisible(), 10000);
    EXPECT_EQ(toastOver(page), S::current()->name_auth_passed());
    EXPECT_EQ(UserInfoVm::instance().currentUser().realNameAuthenticationFlag, true);
    const auto sent = lastRequest(kVerifyPath);
    ASSERT_TRUE(sent && sent->json);
    EXPECT_FALSE(sent->newData) << "sent plain";
    // The whole body is compared, so an extra or missing field fails as well as a wrong value. The
    // typed " 11010119900307123x " must arrive without its spaces and with a capital X.
    Json expected = Json::object();
    expected["userId"] = kUid;
    expected["realName"] = "王小明";
    expected["idCard"] = "11010119900307123X";
    expected["verifyType"] = "TWO_ELEMENT";
    expected["verifyMode"] = "aliyun";
    EXPECT_EQ(json_util::dump(*sent->json), json_util::dump(expected));
    // The service now reports the user as verified.
    const BaseResponse flag = run(ApiMyInfo::instance().checkRealNameAuthentication());
    // Asks the service afresh, so this does not rest on the local record checked above.
    EXPECT_EQ(flag.data, Json(true));
}

TEST_F(NameAuthTest, WhatIsShownWhenTheCheckDoesNotPass)
{
    struct Case {
        const char *what;
        std::int64_t status;
        Json data;
        QString msg;
        QString toast;
    };
    // Status 10000 without a true verdict shows the "not passed" text, whether the verdict is
    // false (the first row) or none (the string "true"). Status 10001 shows the "failed" text. A
    // message in the reply or its data replaces either one.
    const Case cases[] = {
        {"integer 0 with PASS", 10000, Json{{"verified", 0}, {"status", "PASS"}}, QString(),
         S::current()->name_auth_not_passed()},
        {"bare JSON true", 10000, Json("true"), QString(), S::current()->name_auth_not_passed()},
        {"the data's verifyMsg", 10000, Json{{"verified", false}, {"verifyMsg", "姓名与号码不一致"}},
         QString(), QStringLiteral("姓名与号码不一致")},
        {"a refusal without message", 10001, Json(nullptr), QString(), S::current()->name_auth_failed()},
        {"a refusal with message", 10001, Json(nullptr), QStringLiteral("今日次数已用完"),
         QStringLiteral("今日次数已用完")},
    };
    // One page serves all the cases, so the form must stay usable after each failure.
    NameAuthView *page = openChecked();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        scriptVerdict(c.status, c.data, c.msg, false);
        const int before = requestCount(kVerifyPath);
        submit(page, QStringLiteral("王小明"), QStringLiteral("110101199003071234"));
        WAIT_TRUE(requestCount(kVerifyPath) == before + 1, 10000);
        WAIT_EQ(toastOver(page), c.toast, 10000);
        EXPECT_TRUE(page->formView()->isVisible());
        EXPECT_NE(UserInfoVm::instance().currentUser().realNameAuthenticationFlag, true);
        // Lets the toast expire. The first two cases expect the same text, so a toast left over
        // from the first would satisfy the second.
        advance(TextToast::kDefaultDisplayDuration);
    }
    // "PASS" alone passes.
    scriptVerdict(10000, Json{{"status", "PASS"}}, QString(), true);
    // Comes last because a pass replaces the form with the success view.
    submit(page, QStringLiteral("王小明"), QStringLiteral("110101199003071234"));
    WAIT_TRUE(page->successView()->isVisible(), 10000);
}

TEST_F(NameAuthTest, TheNameAndNumberReachNoLogAndNoDiagnostics)
{
    const QString name = QStringLiteral("欧阳秘密");
    // Ends in X so that the typed form and the upper-cased form differ; the first submission types
    // it in lower case.
    const QString id = QStringLiteral("44010119851231987X");
    NameAuthView *page = openChecked();
    auth_test::DebugCapture debug;
    // A refusal too, so that every failure path runs.
    scriptVerdict(10001, Json(nullptr), QStringLiteral("服务繁忙"), false);
    submit(page, name, id.toLower());
    WAIT_TRUE(requestCount(kVerifyPath) == 1, 10000);
    WAIT_EQ(toastOver(page), QStringLiteral("服务繁忙"), 10000);
    scriptVerdict(10000, Json{{"verified", true}}, QString(), true);
    // Clears the refusal's toast before the second submission.
    advance(TextToast::kDefaultDisplayDuration);
    submit(page, name, id);
    WAIT_TRUE(page->successView()->isVisible(), 10000);
    // Writes out pending diagnostics so that the file read below holds what this test caused.
    DesktopDiagnostics::instance().flushNow();

    const QString debugText = debug.lines().join(QLatin1Char('\n'));
    // contains() is case-sensitive by default, so both spellings of the number are searched for.
    for (const QString &secret : {name, id, id.toLower()}) {
        SCOPED_TRACE(secret.toStdString());
        EXPECT_FALSE(debugText.contains(secret));
        // The service got them, its request log shows them redacted.
        for (const DevService::Request &r : dev().requestsFor(QString::fromLatin1(kVerifyPath)))
            EXPECT_FALSE(json_util::dump(r.loggedParams()).contains(secret));
    }
    const QString folder = run(DesktopDiagnostics::instance()._diagnosticsDirectory());
    QFile log(QDir(folder).filePath(QString::fromLatin1(DesktopDiagnostics::kLogFileName)));
    if (log.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromUtf8(log.readAll());
        EXPECT_FALSE(text.contains(name));
        EXPECT_FALSE(text.contains(id, Qt::CaseInsensitive));
    }
    // Reads the request as received, not its redacted log form. This shows that the name really
    // was sent, so its absence from the logs means something.
    EXPECT_EQ(
        json_util::text(dev().requestsFor(QString::fromLatin1(kVerifyPath)).last().params(), "realName"),
        name)
        << "the service itself got the name";
}

} // namespace name_auth_test
