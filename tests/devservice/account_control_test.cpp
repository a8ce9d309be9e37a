/*
 * Drives the account control routes of the development service over real HTTP and checks their
 * effect. Requests go out through post() and get(), and results are read from the answer, from the
 * AccountEndpoints object of the same service, or from a later login. The tests thus cover both
 * the reply and the state it leaves, including that refused requests change nothing.
 */
#include <gtest/gtest.h>

#include "devservice/account_endpoints.h"
#include "devservice/dev_service.h"
#include "tests/devservice/account_test_support.h"

namespace account_control_test {

using namespace account_test;

class AccountControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The key is in place before the service starts, so no request can reach it without one.
        dev.setPayloadKey(kKey);
        ASSERT_NE(dev.start(), 0);
    }

    // The same object that serves the HTTP routes, so a test may prepare state directly and then
    // check it over HTTP, or the reverse.
    AccountEndpoints &accounts() { return AccountEndpoints::of(dev); }
    // The rest is appended with no separator and the result has no leading slash; get() puts one
    // between base address and route.
    QString route(const QString &rest) const
    {
        return QLatin1String(AccountEndpoints::kControlPrefix) + rest;
    }
    Answer post(const QString &rest, const Json &body)
    {
        return finish(postJson(network, dev, route(rest), body));
    }
    Answer get(const QString &rest)
    {
        return finish(network.get(QNetworkRequest(QUrl(dev.baseUrl() + QLatin1Char('/') + route(rest)))));
    }

    // Declared before the network manager and so destroyed after it: the client side goes first
    // while the service still exists.
    DevService dev;
    QNetworkAccessManager network;
};

TEST_F(AccountControlTest, AddsListsAndChangesPasswordsOverHttp)
{
    const Answer added =
        post(QStringLiteral("add"),
             Json{{"uid", "801"}, {"phone", "13900000801"}, {"password", "first-pw"}, {"nickname", "周八"}});
    ASSERT_EQ(added.httpStatus, 200);
    ASSERT_TRUE(added.json);
    EXPECT_TRUE(accounts().tokenValid(QStringLiteral("801"), json_util::text(*added.json, "token")));

    const Answer listed = get(QStringLiteral("list"));
    ASSERT_EQ(listed.httpStatus, 200);
    ASSERT_TRUE(listed.json);
    // The comparison is exact, so an extra field such as a password or token would fail it. No
    // account number was sent, and the uid 801 stands in for it.
    EXPECT_EQ(
        (*listed.json)["users"],
        Json::parse(R"([{"uid":"801","phone":"13900000801","nickname":"周八","accountNumber":"801"}])"));
    // Nothing secret is listed.
    EXPECT_FALSE(json_util::dump(*listed.json).contains(QStringLiteral("first-pw")));

    // The re-login credential has to be fetched while the first password still works, so that the
    // test can show it lapses with the change.
    const QString userPsw = textOf(
        login(network, dev, QStringLiteral("1"), QStringLiteral("13900000801"), QStringLiteral("first-pw"))
            .authed,
        "userPsw");
    ASSERT_FALSE(userPsw.isEmpty());
    const Answer changed = post(QStringLiteral("801/password"), Json{{"password", "second-pw"}});
    EXPECT_EQ(changed.httpStatus, 200);
    EXPECT_EQ(
        login(network, dev, QStringLiteral("1"), QStringLiteral("13900000801"), QStringLiteral("first-pw"))
            .status,
        10001);
    // Type 3 logs in with the credential instead of the password. The password change must end it
    // too, or a client could get in without knowing the new password.
    EXPECT_EQ(login(network, dev, QStringLiteral("3"), QStringLiteral("13900000801"), userPsw).status, 10001);
    EXPECT_EQ(
        login(network, dev, QStringLiteral("1"), QStringLiteral("13900000801"), QStringLiteral("second-pw"))
            .status,
        10000);
}

TEST_F(AccountControlTest, RefusesWhatItCannotDo)
{
    accounts().addUser(QStringLiteral("802"), QStringLiteral("13900000802"), QStringLiteral("pw"),
                       QStringLiteral("吴九"));
    struct Case {
        const char *name;
        bool isPost;
        QString rest;
        Json body;
        int httpStatus;
    };
    // The codes separate the causes: 404 for an unknown user or route, 405 for the wrong method,
    // 400 for a body that lacks something or has an unusable value.
    const Case cases[] = {
        {"unknown user", true, QStringLiteral("nobody/password"), Json{{"password", "x"}}, 404},
        {"empty password", true, QStringLiteral("802/password"), Json{{"password", ""}}, 400},
        {"no password", true, QStringLiteral("802/password"), Json::object(), 400},
        {"change by GET", false, QStringLiteral("802/password"), Json(), 405},
        {"add without a password", true, QStringLiteral("add"), Json{{"uid", "803"}, {"phone", "1"}}, 400},
        {"unknown switch", true, QStringLiteral("login-switch"), Json{{"switch", "sometimes"}}, 400},
        {"unknown route", true, QStringLiteral("802/delete"), Json::object(), 404},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Answer answer = c.isPost ? post(c.rest, c.body) : get(c.rest);
        EXPECT_EQ(answer.httpStatus, c.httpStatus);
        ASSERT_TRUE(answer.json);
        // A refusal still carries a JSON body with an error entry, so a caller can read the reason
        // beside the code.
        EXPECT_TRUE(answer.json->contains("error"));
    }
    // After all the refusals the state is as before: user 802 keeps the password, 803 was not
    // created by the incomplete add, and the switch is still normal.
    EXPECT_TRUE(accounts().passwordMatches(QStringLiteral("802"), QStringLiteral("pw")));
    EXPECT_FALSE(accounts().hasAccount(QStringLiteral("803")));
    EXPECT_EQ(accounts().loginSwitch(), AccountEndpoints::LoginSwitch::normal);
}

TEST_F(AccountControlTest, SwitchesTheLoginOverHttp)
{
    accounts().addUser(QStringLiteral("804"), QStringLiteral("13900000804"), QStringLiteral("pw"),
                       QStringLiteral("郑十"));
    const Answer set = post(QStringLiteral("login-switch"),
                            Json{{"switch", "reject"}, {"status", 10002}, {"msg", "维护中"}});
    ASSERT_EQ(set.httpStatus, 200);
    // Phone and password are right, so the refusal comes from the switch alone, with the status
    // and text given over HTTP.
    const LoginOutcome refused =
        login(network, dev, QStringLiteral("1"), QStringLiteral("13900000804"), QStringLiteral("pw"));
    EXPECT_EQ(refused.status, 10002);
    EXPECT_EQ(refused.msg, QStringLiteral("维护中"));

    // The order matters: normal comes last so that the login after the loop can succeed. No login
    // is sent inside the loop, where abort or hold would leave it without a reply.
    const std::pair<const char *, AccountEndpoints::LoginSwitch> names[] = {
        {"abort", AccountEndpoints::LoginSwitch::abort},
        {"hold", AccountEndpoints::LoginSwitch::hold},
        {"no-token", AccountEndpoints::LoginSwitch::noToken},
        {"empty-token", AccountEndpoints::LoginSwitch::emptyToken},
        {"normal", AccountEndpoints::LoginSwitch::normal},
    };
    for (const auto &[name, mode] : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(post(QStringLiteral("login-switch"), Json{{"switch", name}}).httpStatus, 200);
        EXPECT_EQ(accounts().loginSwitch(), mode);
    }
    EXPECT_EQ(
        login(network, dev, QStringLiteral("1"), QStringLiteral("13900000804"), QStringLiteral("pw")).status,
        10000);
}

} // namespace account_control_test
