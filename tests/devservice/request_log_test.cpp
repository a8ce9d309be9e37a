// The request log the standalone program offers under "devservice/requests": what each request carried,
// with passwords, verification codes and tokens blanked out, whether they came plainly, enciphered in
// "newData" or in the query.
#include "tests/devservice/message_test_fixture.h"

namespace request_log_test {

namespace {

// Has to equal the service's replacement text exactly, as it is compared with whole values.
const char kRedacted[] = "[redacted]";

// The secrets the cases send; none may show in the log.
const char *const kSecrets[] = {"Pa55-word!", "pw-2",   "482913",     "771204",    "tok-abc",   "login-tok",
                                "sa-tok",     "pay-88", "Bearer xyz", "nested-pw", "listed-tok"};

} // namespace

using RequestLogTest = MessageServiceTest;

// Sends one request for each way parameters can arrive, then reads the log back over HTTP. Entries
// are expected in the order sent, so index 0 is the plain body, 1 the enciphered one and 2 the
// query.
TEST_F(RequestLogTest, SecretsAreRedactedInPlainEncipheredAndQueryParametersAtAnyDepth)
{
    // Mixes secrets at the top level, in a nested object and inside an array with harmless
    // neighbours. A secret value added here also belongs in kSecrets, or the search below will not
    // look for it.
    const Json plain{{"phone", "13800000001"},
                     {"password", "Pa55-word!"},
                     {"pwd", "pw-2"},
                     {"smsCode", "482913"},
                     {"deviceCode", "device-1"},
                     {"countryCode", "+86"},
                     {"nickname", "小林"},
                     {"empty", nullptr},
                     {"payPwd", nullptr},
                     {"profile", Json{{"loginToken", "login-tok"}, {"age", 3}}},
                     {"list", Json::array({Json{{"token", "listed-tok"}}, "free text"})}};
    const Json enciphered{{"phone", "13800000002"}, {"loginPsw", "nested-pw"},
                          {"code", "771204"},       {"satoken", "sa-tok"},
                          {"userPsw", "pay-88"},    {"Authorization", "Bearer xyz"}};
    // The replies are ignored: only what the log keeps of these requests matters.
    postPlain(QStringLiteral("io-user/api/anything/plain"), plain);
    postEnvelope(QStringLiteral("io-user/api/anything/enveloped"), enciphered);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("token"), QStringLiteral("tok-abc"));
    query.addQueryItem(QStringLiteral("uid"), QStringLiteral("9"));
    get(QStringLiteral("io-user/api/anything/query"), query);

    const Answer log = get(QStringLiteral("devservice/requests"));
    ASSERT_EQ(log.status(), 10000);
    // Kept in a local because p, e and q below refer into it.
    const Json entries = log.data();
    ASSERT_TRUE(entries.is_array());
    // Three, although reading the log is the fourth request: that read does not show up in its own
    // answer.
    ASSERT_EQ(entries.size(), 3u) << entries.dump();
    // Searching the whole dump finds a secret in any field, including ones the checks below don't
    // name.
    const std::string text = entries.dump();
    for (const char *secret : kSecrets)
        EXPECT_EQ(text.find(secret), std::string::npos) << "the log shows " << secret;

    const Json &p = entries[0]["params"];
    EXPECT_EQ(entries[0]["path"], "io-user/api/anything/plain");
    for (const char *key : {"password", "pwd", "smsCode"})
        EXPECT_EQ(p[key], kRedacted) << key;
    EXPECT_EQ(p["profile"]["loginToken"], kRedacted);
    EXPECT_EQ(p["profile"]["age"], 3);
    // Objects inside arrays are redacted too, while the bare string beside this one is left alone.
    EXPECT_EQ(p["list"][0]["token"], kRedacted);
    EXPECT_EQ(p["list"][1], "free text");
    // What is no secret stays readable, and an absent value stays absent.
    EXPECT_EQ(p["phone"], "13800000001");
    EXPECT_EQ(p["deviceCode"], "device-1");
    EXPECT_EQ(p["countryCode"], "+86");
    EXPECT_EQ(p["nickname"], "小林");
    EXPECT_TRUE(p["empty"].is_null());
    // payPwd is a secret key, yet its null is not replaced: a reader can still tell that no value
    // was sent.
    EXPECT_TRUE(p["payPwd"].is_null());

    const Json &e = entries[1]["params"];
    for (const char *key : {"loginPsw", "code", "satoken", "userPsw", "Authorization"})
        EXPECT_EQ(e[key], kRedacted) << key;
    EXPECT_EQ(e["phone"], "13800000002") << "the deciphered parameters are logged";

    const Json &q = entries[2]["params"];
    EXPECT_EQ(q["token"], kRedacted);
    EXPECT_EQ(q["uid"], "9");

    // Tests in the same process still read what was sent.
    const auto sent = service.lastRequest(QStringLiteral("io-user/api/anything/plain"));
    ASSERT_TRUE(sent.has_value());
    // Redaction applies to what the log route returns; the request kept in the service still has
    // the real password.
    EXPECT_EQ(sent->params()["password"], "Pa55-word!");
}

TEST_F(RequestLogTest, SecretKeysAreKnownByNameWhateverTheirCase)
{
    // The pairs mark where the rule ends. "code" and "smsCode" are secret but "deviceCode" and
    // "countryCode" are not. "key" is secret in either case, but "keywords" and "monkey", which
    // merely contain it, are not.
    const struct {
        const char *key;
        bool secret;
    } cases[] = {
        {"password", true},      {"registerPassword", true}, {"PASSWORD", true},    {"passwd", true},
        {"pwd", true},           {"payPwd", true},           {"psw", true},         {"userPsw", true},
        {"token", true},         {"loginToken", true},       {"satoken", true},     {"imToken", true},
        {"authorization", true}, {"client_secret", true},    {"code", true},        {"smsCode", true},
        {"verifyCode", true},    {"captcha", true},          {"deviceCode", false}, {"countryCode", false},
        {"invitCode", false},    {"liveRoomCode", false},    {"phone", false},      {"uid", false},
        {"nickname", false},     {"content", false},         {"key", true},         {"Key", true},
        {"keywords", false},     {"monkey", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DevService::isSecretKey(QString::fromLatin1(c.key)), c.secret) << c.key;
}

} // namespace request_log_test
