// What the login client sends: the code, phone and password requests, and the login request of each kind.
#include <QSettings>

#include <gtest/gtest.h>

#include <functional>

#include "app/components/loading_overlay.h"
#include "app/desktop/desktop_device_code.h"
#include "tests/auth/api_login_test_support.h"
#include "tests/support/api_row_check.h"

namespace api_login_requests_test {

using auth_test::kLoginPath;

namespace {

ApiLogin &api()
{
    return ApiLogin::instance();
}

} // namespace

// The base fixture sets the application version to "2.0.8+219", which is where the clientVersion
// "219" in the expected login payloads comes from.
class ApiLoginRequests : public AuthTestBase {};

// Runs every row twice, signed in and signed out, because the phone change and the password reset
// also send the current user's id.
TEST_F(ApiLoginRequests, CodePhoneAndPasswordRequestsSendTheirPayloadInTheEnvelopeWithOverlayAndToast)
{
    using api_row_check::Form;
    struct Case {
        const char *name;
        // A function and not a started task, so the request is made only when the check calls it,
        // after the sign-in state has been set.
        std::function<QCoro::Task<BaseResponse>()> call;
        const char *path;
        const char *sent; // my uid is "u1" when signed in
    };
    // The expected payloads are texts with a fixed key order, which need not follow the arguments:
    // resetPsw takes phone, code and password but sends psw first.
    const Case cases[] = {
        {"code for a login", [] { return api().getCode("13800000001", "login"); },
         "io-user/api/system/getPhoneCode", R"({"phone":"13800000001","modelKey":"login"})"},
        {"code for the pay password", [] { return api().getCode("13800000002", "update_pay_pwd"); },
         "io-user/api/system/getPhoneCode", R"({"phone":"13800000002","modelKey":"update_pay_pwd"})"},
        {"code check", [] { return api().checkCode("2468", "13800000001"); },
         "io-user/api/system/checkPhoneCode", R"({"code":"2468","phone":"13800000001"})"},
        {"sms code check", [] { return api().checkPhoneSmsCode("1357", "13800000001"); },
         "io-user/api/system/checkPhoneSmsCode", R"({"code":"1357","phone":"13800000001"})"},
        {"phone change", [] { return api().changePhone("9999", "13900000009"); },
         "io-user/api/user/updatePhone", R"({"newPhone":"13900000009","code":"9999","userId":"u1"})"},
        {"password reset", [] { return api().resetPsw("13800000001", "1111", "new pw"); },
         "io-user/api/user/userUpdatePassword",
         R"({"psw":"new pw","phone":"13800000001","code":"1111","uid":"u1"})"},
    };
    // The state is set once per pass and shared by all its rows; logout() clears the user that the
    // first pass signed in.
    for (const bool signedIn : {true, false}) {
        if (signedIn)
            signIn(QStringLiteral("u1"));
        else
            UserInfoVm::instance().logout();
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (signedIn ? " (signed in)" : " (signed out)"));
            QString sent = QString::fromUtf8(c.sent);
            // The quotes are part of the match, so the id becomes a JSON null and not the text
            // "null". Rows without a user id stay as they are.
            if (!signedIn)
                sent.replace(QStringLiteral("\"u1\""), QStringLiteral("null"));
            api_row_check::check(dev(), c.call,
                                 {QString::fromLatin1(c.path), "POST", Form::enciphered, sent, true, true},
                                 QStringLiteral("拒绝 %1").arg(c.name));
        }
    }
}

// Each row holds back a refusal, looks at the overlay while the request is under way, then
// releases the reply and checks the outcome, the toast and the payload that was sent.
TEST_F(ApiLoginRequests, EachKindOfLoginSendsItsKeysInOrderWithTheDeviceFields)
{
    struct Case {
        const char *name;
        std::function<LoginInfo()> info;
        bool background;
        const char *sent; // {code} stands for the installation's device code
    };
    // The password goes out untrimmed, as " pw 1 " shows. An unset invitCode is sent as null,
    // whereas loginOnly, registrationOnly and registerPassword are left out when not set.
    const Case cases[] = {
        {"password",
         [] { return auth_test::passwordLogin(QStringLiteral("13800000001"), QStringLiteral(" pw 1 ")); },
         false,
         R"({"loginName":"13800000001","clientVersion":"219","loginPsw":" pw 1 ","deviceInfo":null,"osType":"2","deviceType":"pc","deviceID":null,"loginType":"1","deviceCode":"{code}","invitCode":null})"},
        {"sms code",
         [] {
             LoginInfo info;
             info.loginName = QStringLiteral("13800000002");
             info.loginPsw = QStringLiteral("654321");
             info.loginType = QStringLiteral("2");
             // A null QString still counts as set, so this row sends "" where the password row
             // sends null.
             info.invitCode = QString();
             info.loginOnly = true;
             // Set explicitly, since a false flag is sent too and only an unset one is dropped.
             info.registrationOnly = false;
             return info;
         },
         false,
         R"({"loginName":"13800000002","clientVersion":"219","loginPsw":"654321","deviceInfo":null,"osType":"2","deviceType":"pc","deviceID":null,"loginType":"2","deviceCode":"{code}","invitCode":"","loginOnly":true,"registrationOnly":false})"},
        {"registration",
         [] {
             LoginInfo info;
             info.loginName = QStringLiteral("13800000003");
             info.loginPsw = QStringLiteral("112233");
             info.loginType = QStringLiteral("2");
             info.invitCode = QStringLiteral("INV9");
             // Registration shares loginType "2" with the code login; the two flags, swapped here,
             // and registerPassword tell them apart.
             info.loginOnly = false;
             info.registrationOnly = true;
             info.registerPassword = QStringLiteral("chosen");
             return info;
         },
         false,
         R"({"loginName":"13800000003","clientVersion":"219","loginPsw":"112233","deviceInfo":null,"osType":"2","deviceType":"pc","deviceID":null,"loginType":"2","deviceCode":"{code}","invitCode":"INV9","loginOnly":false,"registrationOnly":true,"registerPassword":"chosen"})"},
        {"silent re-login",
         [] {
             // The name and password come from the stored record, here its phone and "cred-u5".
             // The token "t5" is not part of the request.
             return auth_test::silentLogin(
                 auth_test::authed(auth_test::userRecord("u5", "t5", "13800000005")));
         },
         true,
         R"({"loginName":"13800000005","clientVersion":"219","loginPsw":"cred-u5","deviceInfo":null,"osType":"2","deviceType":"pc","deviceID":null,"loginType":"3","deviceCode":"{code}","invitCode":null})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the previous row's requests, so that lastRequest below can only find this row's.
        dev().clearRequests();
        DevService::Reply reply =
            dev().envelopeReply(10010, std::nullopt, QStringLiteral("拒绝 %1").arg(c.name));
        // The overlay has to be looked at before the login ends, so the reply must not arrive by
        // itself.
        reply.hold = true;
        dev().queueReply(kLoginPath, reply);
        // Shared with the running task, so it outlives this scope if an ASSERT leaves the test
        // early.
        auto out = std::make_shared<foundations_test::TaskOutcome<BaseResponse>>();
        auto running = foundations_test::captureTask(api().login(asking, c.info(), c.background), out);
        ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));
        EXPECT_EQ(LoadingOverlay::count() > 0, !c.background) << "the overlay only in the foreground";
        dev().releaseHeld();
        ASSERT_TRUE(test_wait::until([&] { return out->done; }));
        ASSERT_TRUE(out->value.has_value());
        EXPECT_EQ(out->value->status, 10010);
        // The row's name is in the message, so a toast still showing from the row before does not
        // count as one from the background login.
        EXPECT_EQ(toastText() == QStringLiteral("拒绝 %1").arg(c.name), !c.background)
            << "the error toast only in the foreground";

        // Read only now, because the login makes and stores the code; the payload must carry the
        // same one.
        const QString code =
            SpUtil::store().value(QLatin1String(DesktopDeviceCode::kPreferenceKey)).toString();
        ASSERT_EQ(code.size(), 36) << "the device code was made and kept";
        const auto sent = dev().lastRequest(kLoginPath);
        ASSERT_TRUE(sent.has_value());
        ASSERT_TRUE(sent->json.has_value());
        EXPECT_EQ(sent->json->size(), 1u) << "only newData";
        // Compared as decrypted text and not as parsed JSON, so the order of the keys is checked
        // as well.
        EXPECT_EQ(sent->newDataPlain, QString::fromUtf8(c.sent).replace(QStringLiteral("{code}"), code));
    }
}

} // namespace api_login_requests_test
