/*
 * Checks who may open an IM session on the development service. With no accounts the service
 * accepts made-up ids; once one exists, the user of the session, the user named in the login and
 * the owner of the token must all agree. A queued reply is used up before this check applies. Each
 * test has its own service, because adding an account changes the rule for all later logins.
 */
#include <gtest/gtest.h>

#include "devservice/account_endpoints.h"
#include "devservice/dev_service.h"
#include "devservice/im_service.h"
#include "tests/devservice/account_test_support.h"

namespace account_im_login_test {

using namespace account_test;

class AccountImLoginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dev.setPayloadKey(kKey);
        ASSERT_NE(dev.start(), 0);
    }

    AccountEndpoints &accounts() { return AccountEndpoints::of(dev); }

    DevService dev;
};

TEST_F(AccountImLoginTest, WithoutAnyAccountMadeUpIdsAreAccepted)
{
    // Accepted with no token at all, and just below with an invented one: without accounts neither
    // the id nor the token is checked.
    EXPECT_EQ(imLoginCode(dev, QStringLiteral("u1"), Json{{"loginUserId", "u1"}}), 0);
    EXPECT_EQ(
        imLoginCode(dev, QStringLiteral("u2"), imLoginInfo(QStringLiteral("u2"), QStringLiteral("any"))), 0);
}

TEST_F(AccountImLoginTest, OnceAccountsExistOnlyAUsersOwnTokenOpensItsSession)
{
    const QString a = QStringLiteral("601");
    const QString b = QStringLiteral("602");
    const QString tokenA =
        accounts().addUser(a, QStringLiteral("13900000601"), QStringLiteral("pw-a"), QStringLiteral("甲"));
    // The token from addUser() becomes the older one once issueToken() has run; both must keep
    // working, so a new token does not withdraw earlier ones.
    const QString olderA = tokenA;
    const QString newerA = accounts().issueToken(a);
    const QString tokenB =
        accounts().addUser(b, QStringLiteral("13900000602"), QStringLiteral("pw-b"), QStringLiteral("乙"));
    // The hand-written cases use A's real session id, so the missing or non-text token is the one
    // thing wrong with them.
    const QString session = ImClientPlatform::desktop.sessionIdFor(a);

    struct Case {
        const char *name;
        QString sessionUid;
        Json info;
        std::int64_t code;
    };
    const std::int64_t refused = AccountEndpoints::kImLoginRefused;
    // The last three cases use real tokens. For example, B's session with A's id and newest token
    // is refused, although the same login is accepted from A's own session. Checking the token
    // against the named user alone would let it through.
    const Case cases[] = {
        {"own newest token", a, imLoginInfo(a, newerA), 0},
        {"own older token", a, imLoginInfo(a, olderA), 0},
        {"wrong token", a, imLoginInfo(a, QStringLiteral("tk1-0000")), refused},
        {"token of another user", a, imLoginInfo(a, tokenB), refused},
        {"no token", a, Json{{"loginUserId", session}, {"firstLoginTime", 0}}, refused},
        {"token not a text", a, Json{{"loginUserId", session}, {"loginToken", 7}, {"firstLoginTime", 0}},
         refused},
        {"stranger", QStringLiteral("u1"), Json{{"loginUserId", "u1"}}, refused},
        {"stranger with a real token", QStringLiteral("u1"), imLoginInfo(QStringLiteral("u1"), newerA),
         refused},
        // The frame comes from B's session but names A with A's token: B must not get A's frames.
        {"session of another user", b, imLoginInfo(a, newerA), refused},
        {"session of A naming B", a, imLoginInfo(b, tokenB), refused},
        {"session of A naming B with A's token", a, imLoginInfo(b, newerA), refused},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(imLoginCode(dev, c.sessionUid, c.info), c.code);
    }
}

TEST_F(AccountImLoginTest, QueuedLoginRepliesStillComeFirst)
{
    // An account has to exist here, or u9 would be accepted both times and the queue would make no
    // visible difference.
    accounts().addUser(QStringLiteral("603"), QStringLiteral("13900000603"), QStringLiteral("pw"),
                       QStringLiteral("丙"));
    // One queued reply covers one login. The first gets its code 0 although u9 has no account; the
    // second finds the queue empty and meets the normal check.
    dev.im().queueLoginReplies({QStringLiteral(R"({"code":0,"firstLoginTime":1})")});
    EXPECT_EQ(imLoginCode(dev, QStringLiteral("u9"), Json{{"loginUserId", "u9"}}), 0);
    EXPECT_EQ(imLoginCode(dev, QStringLiteral("u9"), Json{{"loginUserId", "u9"}}),
              AccountEndpoints::kImLoginRefused);
}

} // namespace account_im_login_test
