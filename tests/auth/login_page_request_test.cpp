/*
 * Drives the login page through the real client against an in-process service, and looks at the
 * one request it sends. The fixture shows the page in a window and makes the login endpoint answer
 * with a refusal. The test fills in the form, accepts the consent dialog, then reads the recorded
 * request and checks that the page kept its contents.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "app/router/navigator.h"
#include "app/views/auth/agreement_dialog.h"
#include "app/views/auth/login.h"
#include "app/views/auth/widgets/pill_button.h"
#include "tests/support/http_test_support.h"
#include "tests/support/wait_until.h"

namespace login_page_request_test {

namespace {

constexpr const char *kLoginPath = "io-user/api/system/loginAndUpdate";

// The real login client against an in-process service whose login endpoint refuses: the page's request is
// what is looked at, and a refusal leaves the page where it was in every version of the sign-in flow.
class LoginPageRequestTest : public HttpTestBase {
protected:
    // The base comes first because the handler below is registered on its service. If the window
    // is not exposed the fatal assertion leaves SetUp, and the test body is not run.
    void SetUp() override
    {
        HttpTestBase::SetUp();
        Navigator::setTransitionDurationMs(0);
        window = std::make_unique<QWidget>();
        window->resize(1100, 720);
        nav = new Navigator(window.get());
        nav->setRoot(true);
        nav->setGeometry(window->rect());
        login = new Login;
        nav->pushPage(login, Navigator::Transition::none);
        window->show();
        ASSERT_TRUE(test_wait::forExposed(window.get()));
        dev().setHandler(QString::fromLatin1(kLoginPath), [this](const DevService::Request &) {
            return std::optional<DevService::Reply>(
                dev().envelopeReply(10001, std::nullopt, QStringLiteral("账号或密码错误")));
        });
    }

    // The window goes first, taking the navigator and the page with it, so that no widget outlives
    // the service the base shuts down.
    void TearDown() override
    {
        window.reset();
        HttpTestBase::TearDown();
    }

    // This is the owner of the widget tree; the two raw pointers below point into it and dangle
    // once it is reset.
    std::unique_ptr<QWidget> window;
    Navigator *nav = nullptr;
    Login *login = nullptr;
};

} // namespace

TEST_F(LoginPageRequestTest, ConsentThenLoginSendsTypeOneWithThePasswordAsTyped)
{
    QTest::keyClicks(login->phoneField(), QStringLiteral("13900001111"));
    // The spaces at both ends are deliberate: a trim anywhere between the field and the request
    // would change the value compared below.
    QTest::keyClicks(login->passwordField(), QStringLiteral("  open sesame "));
    QTest::mouseClick(login->loginButton(), Qt::LeftButton);
    ASSERT_TRUE(
        test_wait::until([&] { return qobject_cast<AgreementDialog *>(nav->topWidget()) != nullptr; }));
    // Running the event loop a little longer gives a request sent too early the time to show up
    // before the list is checked for being empty.
    test_wait::drain(2);
    EXPECT_TRUE(dev().requestsFor(QString::fromLatin1(kLoginPath)).isEmpty()) << "nothing before consent";

    QTest::mouseClick(qobject_cast<AgreementDialog *>(nav->topWidget())->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(
        test_wait::until([&] { return dev().requestsFor(QString::fromLatin1(kLoginPath)).size() == 1; }));
    const DevService::Request request = dev().requestsFor(QString::fromLatin1(kLoginPath)).first();
    ASSERT_TRUE(request.newData.has_value()) << "the login travels in the envelope";
    const Json &params = *request.newData;
    // The type is compared as the string "1"; the number 1 would not be equal.
    EXPECT_EQ(params.value("loginType", Json()), Json("1"));
    EXPECT_EQ(params.value("loginName", Json()), Json("13900001111"));
    EXPECT_EQ(params.value("loginPsw", Json()), Json("  open sesame "));

    // The refusal is the pipeline's to show; the page stays with its form.
    ASSERT_TRUE(test_wait::until([&] { return toastText() == QStringLiteral("账号或密码错误"); }));
    EXPECT_EQ(nav->topWidget(), login);
    EXPECT_EQ(login->passwordField()->text(), QStringLiteral("  open sesame "));
    // Waiting once more after the toast would reveal a second attempt following the refusal.
    test_wait::drain(2);
    EXPECT_EQ(dev().requestsFor(QString::fromLatin1(kLoginPath)).size(), 1);
}

} // namespace login_page_request_test
