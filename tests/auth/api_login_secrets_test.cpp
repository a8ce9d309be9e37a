// Credentials and decrypted replies never reach the debug output, the diagnostics or the screen.
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>

#include "app/desktop/desktop_diagnostics.h"
#include "app/views/auth/login_help.h"
#include "devservice/im_service.h"
#include "tests/auth/api_login_test_support.h"

namespace api_login_secrets_test {

using namespace std::chrono_literals;
using auth_test::authed;
using auth_test::kLoginPath;
using auth_test::loginData;

class ApiLoginSecrets : public AuthTestBase {};

TEST_F(ApiLoginSecrets, NoPasswordCodeTokenOrCredentialReachesDebugOutputDiagnosticsOrToasts)
{
    const QStringList secrets = {QStringLiteral("Pw-S3CRET"),  QStringLiteral("CODE-S3CRET"),
                                 QStringLiteral("tok-S3CRET"), QStringLiteral("sa-S3CRET"),
                                 QStringLiteral("psw-S3CRET"), QStringLiteral("tok2-S3CRET")};
    Json user = auth_test::userRecord(QStringLiteral("u1"), QStringLiteral("tok-S3CRET"));
    user["satoken"] = "sa-S3CRET";
    user["userPsw"] = "psw-S3CRET";

    auth_test::DebugCapture debug;
    // Shown, so that what is laid over it is shown (and polished) too.
    IMToast::overlayHost()->show();
    auth_test::OverlayTextCapture overlays(IMToast::overlayHost());

    // A password login that succeeds, then the IM connection with the token.
    replyLogin(loginData(user));
    login(auth_test::passwordLogin(QStringLiteral("13800000001"), QStringLiteral("Pw-S3CRET")));
    WAIT_TRUE(!dev().im().framesOfType(Protocol::kLogin).isEmpty(), 10000);
    advance(1300ms);

    // An SMS-code login the service refuses (its message is the toast).
    LoginInfo sms;
    sms.loginName = QStringLiteral("13800000001");
    sms.loginPsw = QStringLiteral("CODE-S3CRET");
    sms.loginType = QStringLiteral("2");
    sms.invitCode = QString();
    refuseLogin(10010, QStringLiteral("验证码错误"));
    login(sms);

    // Silent re-logins: one with an unreadable reply (swallowed by the launch page's verification), one
    // without a usable reply, one refused.
    const AuthedInfo stored = authed(user);
    UserInfoVm::instance().updateUserInfo(stored);
    dev().queueReply(kLoginPath, dev().envelopeReply(10000, Json{{"authed_info", user}}));
    run(LoginHelp::_verifyCachedLogin(root(), auth_test::silentLogin(stored)));
    dev().queueReply(kLoginPath, DevService::textReply("bad gateway", "text/plain", 502));
    login(auth_test::silentLogin(stored), true);
    Json second = user;
    second["token"] = "tok2-S3CRET";
    replyLogin(loginData(second));
    login(auth_test::silentLogin(stored), true);
    refuseLogin(10010, QStringLiteral("密码已修改"));
    login(auth_test::silentLogin(authed(second)), true);
    advance(1300ms);
    run(SpUtil::flushSecureWrites());

    const QString report = run(DesktopDiagnostics::instance().report());
    QStringList seen = debug.lines();
    seen << overlays.texts() << report;
    ASSERT_FALSE(overlays.texts().isEmpty()) << "the refusal was shown";
    EXPECT_TRUE(debug.lines().contains(QString::fromUtf8(LoginHelp::kVerifyUnavailableLine)));
    for (const QString &text : seen) {
        for (const QString &secret : secrets)
            EXPECT_FALSE(text.contains(secret))
                << "leaked " << secret.toStdString() << " in: " << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("authed_info")))
            << "a decrypted reply in: " << text.toStdString();
    }
}

} // namespace api_login_secrets_test
