/*
 * Tests the login endpoint of the development service as a client meets it: by password, by
 * re-login credential and by code. A login goes through the helper that wraps the request, and its
 * outcome is compared with the account the service holds, above all with its token list, which
 * grows by one per ordinary success. A password login yields the credential that a later type-3
 * login needs, so several tests chain the two. The last tests set the login switch to refuse,
 * alter, drop or delay replies.
 */
#include <gtest/gtest.h>

#include "app/provider/authed_info.h"
#include "devservice/account_endpoints.h"
#include "devservice/dev_service.h"
#include "tests/devservice/account_test_support.h"

namespace account_login_test {

using namespace account_test;

namespace {

const QString kUid = QStringLiteral("501");
const QString kPhone = QStringLiteral("13900000501");
const QString kPassword = QStringLiteral("pa55-word");
const QString kNickname = QStringLiteral("王小明");

} // namespace

class AccountLoginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dev.setPayloadKey(kKey);
        ASSERT_NE(dev.start(), 0);
        // Adding a user already issues one token, so the list has one entry before the first
        // login. The second account supplies secrets that are real but belong to someone else.
        accounts().addUser(kUid, kPhone, kPassword, kNickname);
        accounts().addUser(QStringLiteral("502"), QStringLiteral("13900000502"), QStringLiteral("other"),
                           QStringLiteral("李四"));
    }

    AccountEndpoints &accounts() { return AccountEndpoints::of(dev); }
    LoginOutcome loginWith(const QString &type, const QString &phone, const QString &secret)
    {
        return login(network, dev, type, phone, secret);
    }

    // The network manager is declared after the service and is therefore destroyed before it.
    DevService dev;
    QNetworkAccessManager network;
};

TEST_F(AccountLoginTest, APasswordLoginAnswersTheUserRecordTheClientReads)
{
    const LoginOutcome out = loginWith(QStringLiteral("1"), kPhone, kPassword);
    ASSERT_EQ(out.status, 10000) << out.msg.toStdString();
    ASSERT_TRUE(out.data);
    // update_info is null, authed_info a JSON text (not a nested object).
    ASSERT_EQ(out.data->size(), 2u);
    EXPECT_EQ(out.data->begin().key(), "update_info");
    EXPECT_TRUE((*out.data)["update_info"].is_null());
    ASSERT_TRUE((*out.data)["authed_info"].is_string());
    ASSERT_TRUE(out.authed);
    std::vector<std::string> keys;
    for (const auto &item : out.authed->items())
        keys.push_back(item.key());
    // The vector comparison fixes the order of the fields as well as their presence, so a new or
    // moved field fails here.
    EXPECT_EQ(keys, (std::vector<std::string>{"user_uid", "token", "satoken", "phone", "userPsw", "nickname",
                                              "accountNumber"}));

    // Reads the text with the application's own parser, which shows that the client can use the
    // record and not just that the JSON looks right.
    QString error;
    const std::optional<AuthedInfo> record =
        AuthedInfo::fromJsonText(json_util::text(*out.data, "authed_info"), &error);
    ASSERT_TRUE(record) << error.toStdString();
    EXPECT_EQ(record->user_uid, kUid);
    EXPECT_EQ(record->phone, kPhone);
    EXPECT_EQ(record->nickname, kNickname);
    ASSERT_TRUE(record->token && !record->token->isEmpty());
    EXPECT_EQ(record->satoken, record->token);
    EXPECT_TRUE(accounts().tokenValid(kUid, *record->token));
    // A login appends its token, so the one just handed out is the last in the list.
    EXPECT_EQ(accounts().account(kUid)->tokens.last(), *record->token);
    // The re-login credential is opaque: neither the password nor the token, and good for a type-3 login.
    ASSERT_TRUE(record->userPsw && record->userPsw->size() >= 24);
    EXPECT_FALSE(record->userPsw->contains(kPassword));
    EXPECT_NE(record->userPsw, record->token);
    EXPECT_TRUE(accounts().reloginValid(kUid, *record->userPsw));
}

// A sign-in answers the profile as the service keeps it (changed since by the profile pages), with the
// session's own token, phone and re-login credential.
TEST_F(AccountLoginTest, ASignInAnswersTheProfileAsChangedSince)
{
    // The stored record differs from the account on purpose. Its nickname replaces the account's
    // and its three extra fields are added, but its token and phone must not reach the answer, as
    // the account's values win there.
    dev.setUserRecord(kUid, Json{{"user_uid", kUid.toStdString()},
                                 {"nickname", "新名字"},
                                 {"user_sex", "1"},
                                 {"birthday", "2001-02-03"},
                                 {"whatsUp", "周末爬山"},
                                 {"token", "stale"},
                                 {"phone", "00000000000"}});
    const LoginOutcome out = loginWith(QStringLiteral("1"), kPhone, kPassword);
    ASSERT_EQ(out.status, 10000) << out.msg.toStdString();
    ASSERT_TRUE(out.authed);
    std::vector<std::string> keys;
    for (const auto &item : out.authed->items())
        keys.push_back(item.key());
    // The seven usual fields keep their places and the extra profile fields follow in the order in
    // which they were stored.
    EXPECT_EQ(keys, (std::vector<std::string>{"user_uid", "token", "satoken", "phone", "userPsw", "nickname",
                                              "accountNumber", "user_sex", "birthday", "whatsUp"}));
    QString error;
    const std::optional<AuthedInfo> record =
        AuthedInfo::fromJsonText(json_util::text(*out.data, "authed_info"), &error);
    ASSERT_TRUE(record) << error.toStdString();
    EXPECT_EQ(record->nickname, QStringLiteral("新名字"));
    EXPECT_EQ(record->user_sex, QStringLiteral("1"));
    EXPECT_EQ(record->birthday, QStringLiteral("2001-02-03"));
    EXPECT_EQ(record->phone, kPhone) << "the account's phone, not the profile's copy";
    ASSERT_TRUE(record->token);
    EXPECT_NE(*record->token, QStringLiteral("stale"));
    EXPECT_TRUE(accounts().tokenValid(kUid, *record->token));
}

TEST_F(AccountLoginTest, LoginTable)
{
    // Both credentials come from real logins, which also add tokens. The table therefore compares
    // token counts before and after each case and not with fixed numbers.
    const QString userPsw = textOf(loginWith(QStringLiteral("1"), kPhone, kPassword).authed, "userPsw");
    ASSERT_FALSE(userPsw.isEmpty());
    const QString otherUserPsw =
        textOf(loginWith(QStringLiteral("1"), QStringLiteral("13900000502"), QStringLiteral("other")).authed,
               "userPsw");
    ASSERT_FALSE(otherUserPsw.isEmpty());

    struct Case {
        const char *name;
        QString type;
        QString phone;
        QString secret;
        std::int64_t status;
        QString msg;
    };
    // A wrong password and an unknown phone get the same text, so the answer does not reveal
    // whether a phone has an account. The type-3 cases share one text in the same way.
    const QString badCredentials = QStringLiteral("手机号或密码错误");
    const QString reloginRefused = QStringLiteral("登录已失效，请重新登录");
    // The secrets are not interchangeable: the password fails as a type-3 credential, and a
    // credential works just with its own account's phone. Both accepted cases use kPhone, which is
    // why the loop can count tokens on kUid alone.
    const Case cases[] = {
        {"password right", QStringLiteral("1"), kPhone, kPassword, 10000, QString()},
        {"password wrong", QStringLiteral("1"), kPhone, QStringLiteral("pa55-wore"), 10001, badCredentials},
        {"password of another account", QStringLiteral("1"), kPhone, QStringLiteral("other"), 10001,
         badCredentials},
        {"password empty", QStringLiteral("1"), kPhone, QString(), 10001, badCredentials},
        {"phone unknown", QStringLiteral("1"), QStringLiteral("13900000999"), kPassword, 10001,
         badCredentials},
        {"credential current", QStringLiteral("3"), kPhone, userPsw, 10000, QString()},
        {"credential of another account", QStringLiteral("3"), kPhone, otherUserPsw, 10001, reloginRefused},
        {"password as credential", QStringLiteral("3"), kPhone, kPassword, 10001, reloginRefused},
        {"credential empty", QStringLiteral("3"), kPhone, QString(), 10001, reloginRefused},
        {"credential, phone unknown", QStringLiteral("3"), QStringLiteral("13900000999"), userPsw, 10001,
         reloginRefused},
        {"code never sent", QStringLiteral("2"), kPhone, QStringLiteral("123456"), 10001,
         QStringLiteral("手机号或验证码错误")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int tokensBefore = int(accounts().account(kUid)->tokens.size());
        const LoginOutcome out = loginWith(c.type, c.phone, c.secret);
        EXPECT_EQ(out.status, c.status);
        EXPECT_EQ(out.msg, c.msg);
        if (c.status == 10000) {
            EXPECT_EQ(textOf(out.authed, "user_uid"), kUid);
            // Exactly one token per accepted login; a refused one must leave the count as it was
            // and send no data.
            EXPECT_EQ(int(accounts().account(kUid)->tokens.size()), tokensBefore + 1);
            EXPECT_TRUE(accounts().tokenValid(kUid, textOf(out.authed, "token")));
        } else {
            EXPECT_FALSE(out.data);
            EXPECT_EQ(int(accounts().account(kUid)->tokens.size()), tokensBefore);
        }
    }
    // A type-3 login hands the same credential back: an installation keeps what it has.
    EXPECT_EQ(textOf(loginWith(QStringLiteral("3"), kPhone, userPsw).authed, "userPsw"), userPsw);
}

TEST_F(AccountLoginTest, ALoginOutsideTheEnvelopeIsRefused)
{
    // Phone and password are correct but are posted as plain JSON, so the missing wrapping is the
    // sole reason for the refusal.
    const Answer answer = finish(postJson(network, dev, QLatin1String(AccountEndpoints::kLoginPath),
                                          loginParams(QStringLiteral("1"), kPhone, kPassword)));
    const LoginOutcome out = outcomeOf(dev, answer);
    EXPECT_EQ(out.status, 10001);
    EXPECT_FALSE(out.data);
    EXPECT_EQ(accounts().account(kUid)->tokens.size(), 1); // only addUser's
}

TEST_F(AccountLoginTest, EveryLoginGetsAFreshTokenAndTheOlderOnesStayValidForIm)
{
    // The token from addUser() is the oldest of three. The two logins, one by password and one by
    // the credential it returned, add the others.
    const QString first = accounts().account(kUid)->tokens.first();
    const LoginOutcome one = loginWith(QStringLiteral("1"), kPhone, kPassword);
    const LoginOutcome two = loginWith(QStringLiteral("3"), kPhone, textOf(one.authed, "userPsw"));
    const QString t1 = textOf(one.authed, "token");
    const QString t2 = textOf(two.authed, "token");
    ASSERT_FALSE(t1.isEmpty());
    ASSERT_FALSE(t2.isEmpty());
    EXPECT_NE(t1, t2);
    EXPECT_NE(t1, first);
    for (const QString &token : {first, t1, t2}) {
        SCOPED_TRACE(token.toStdString());
        // Tested through an IM login and not just through tokenValid(), so the path a client takes
        // must accept all three.
        EXPECT_EQ(imLoginCode(dev, kUid, imLoginInfo(kUid, token)), 0);
    }
    // Another user's token is no token for this one.
    const QString theirs = accounts().account(QStringLiteral("502"))->tokens.first();
    EXPECT_FALSE(accounts().tokenValid(kUid, theirs));
}

TEST_F(AccountLoginTest, APasswordChangeRenewsTheReloginCredential)
{
    // Credential and token are both taken before the change because they behave differently: the
    // credential lapses, the token stays valid.
    const QString oldUserPsw = textOf(loginWith(QStringLiteral("1"), kPhone, kPassword).authed, "userPsw");
    const QString oldToken = accounts().account(kUid)->tokens.last();
    ASSERT_TRUE(accounts().changePassword(kUid, QStringLiteral("n3w-word")));

    EXPECT_EQ(loginWith(QStringLiteral("3"), kPhone, oldUserPsw).status, 10001);
    EXPECT_EQ(loginWith(QStringLiteral("1"), kPhone, kPassword).status, 10001);
    const LoginOutcome renewed = loginWith(QStringLiteral("1"), kPhone, QStringLiteral("n3w-word"));
    ASSERT_EQ(renewed.status, 10000);
    const QString newUserPsw = textOf(renewed.authed, "userPsw");
    EXPECT_NE(newUserPsw, oldUserPsw);
    // The new credential must work and not just differ from the old one.
    EXPECT_EQ(loginWith(QStringLiteral("3"), kPhone, newUserPsw).status, 10000);
    // Tokens handed out before the change still open the IM link.
    EXPECT_TRUE(accounts().tokenValid(kUid, oldToken));

    // An empty password and an unknown user are both reported with false, and the password set
    // earlier must survive the failed attempts.
    EXPECT_FALSE(accounts().changePassword(kUid, QString()));
    EXPECT_FALSE(accounts().changePassword(QStringLiteral("nobody"), QStringLiteral("x")));
    EXPECT_TRUE(accounts().passwordMatches(kUid, QStringLiteral("n3w-word")));
}

TEST_F(AccountLoginTest, SwitchesShapeTheReply)
{
    // Taken while the switch is still normal, since no login can return a credential once reject
    // is set.
    const QString userPsw = textOf(loginWith(QStringLiteral("1"), kPhone, kPassword).authed, "userPsw");
    using S = AccountEndpoints::LoginSwitch;

    accounts().setLoginSwitch(S::reject);
    accounts().setRejection(40005, QStringLiteral("账号已被冻结"));
    // Both types send secrets that would otherwise be accepted, so the status 40005 and its text
    // can come just from the switch.
    for (const QString &type : {QStringLiteral("1"), QStringLiteral("3")}) {
        const LoginOutcome out = loginWith(type, kPhone, type == QLatin1String("1") ? kPassword : userPsw);
        EXPECT_EQ(out.status, 40005);
        EXPECT_EQ(out.msg, QStringLiteral("账号已被冻结"));
        EXPECT_FALSE(out.data);
    }

    for (const S mode : {S::noToken, S::emptyToken}) {
        accounts().setLoginSwitch(mode);
        const int tokensBefore = int(accounts().account(kUid)->tokens.size());
        const LoginOutcome out = loginWith(QStringLiteral("1"), kPhone, kPassword);
        EXPECT_EQ(out.status, 10000);
        ASSERT_TRUE(out.authed);
        EXPECT_EQ(textOf(out.authed, "user_uid"), kUid);
        // Two distinct shapes for a client to handle: the fields missing altogether, or present
        // with an empty text. token and satoken change together in both.
        if (mode == S::noToken) {
            EXPECT_FALSE(out.authed->contains("token"));
            EXPECT_FALSE(out.authed->contains("satoken"));
        } else {
            EXPECT_EQ((*out.authed)["token"], "");
            EXPECT_EQ((*out.authed)["satoken"], "");
        }
        // The reply says 10000, but no token was issued behind it, so the list stays as long as
        // before.
        EXPECT_EQ(int(accounts().account(kUid)->tokens.size()), tokensBefore);
    }

    accounts().setLoginSwitch(S::abort);
    // Counted beforehand, because the logins above went to the same path. A higher count
    // afterwards shows that the request arrived and was then dropped, and did not fail on the way.
    const int requestsBefore = int(dev.requestsFor(QLatin1String(AccountEndpoints::kLoginPath)).size());
    const Answer aborted =
        finish(startLogin(network, dev, loginParams(QStringLiteral("1"), kPhone, kPassword)));
    EXPECT_TRUE(aborted.finished);
    EXPECT_NE(aborted.error, QNetworkReply::NoError);
    // A status of 0 means no HTTP answer came at all; the client sees a network error, not a
    // refused login.
    EXPECT_EQ(aborted.httpStatus, 0);
    EXPECT_FALSE(aborted.json);
    EXPECT_GT(dev.requestsFor(QLatin1String(AccountEndpoints::kLoginPath)).size(), requestsBefore);
}

TEST_F(AccountLoginTest, AHeldLoginIsAnsweredOnlyWhenReleased)
{
    accounts().setLoginSwitch(AccountEndpoints::LoginSwitch::hold);
    QNetworkReply *reply = startLogin(network, dev, loginParams(QStringLiteral("1"), kPhone, kPassword));
    // Waits until the service has the request in hand. The drain after it gives a reply sent too
    // early the chance to arrive and fail the next check.
    ASSERT_TRUE(test_wait::until([&] { return dev.heldCount() == 1; }));
    test_wait::drain();
    EXPECT_FALSE(reply->isFinished());
    // The login itself has happened: its token is already valid.
    const QString token = accounts().account(kUid)->tokens.last();

    accounts().setLoginSwitch(AccountEndpoints::LoginSwitch::normal);
    // Releasing sends the waiting answer and does not log in again: the token in it equals the one
    // noted before, and no request stays held.
    dev.releaseHeld();
    const LoginOutcome out = outcomeOf(dev, finish(reply));
    EXPECT_EQ(out.status, 10000);
    EXPECT_EQ(textOf(out.authed, "token"), token);
    EXPECT_EQ(dev.heldCount(), 0);
}

} // namespace account_login_test
