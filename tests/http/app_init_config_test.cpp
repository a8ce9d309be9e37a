/*
 * Checks which headers a request carries to the local test service and what has to be configured
 * before they are added. Most tests set login values through AppInitConfig, send a request through
 * http_request and read back what the DevService received. The API base URL and the header source
 * are static state, so a test that needs them unset calls resetForTest before it runs initConfig.
 * The last test runs initConfig over a table of payload keys and base URLs and checks that a
 * refusal leaves both unset.
 */
#include <QDateTime>

#include <gtest/gtest.h>

#include "app/app_init_config.h"
#include "app/http/http_api_request.h"
#include "app/http/http_request.h"
#include "tests/support/http_test_support.h"
#include "tests/support/scoped_env.h"

namespace app_init_config_test {

namespace {
const QString kPath = QStringLiteral("io-test/api/headers");

// Filtering keeps the received order and any repeats, so comparing with a literal list checks
// order, absence and duplicates at once. The match is case-sensitive, and a header newly added to
// the client stays unseen here until its name joins the known list.
QList<QByteArray> ours(const DevService::Request &request)
{
    // The headers this client sets, in the order they went out (the HTTP stack adds its own around them).
    static const QList<QByteArray> known = {"device_type",  "uid",    "satoken",     "androidid",
                                            "request_time", "accept", "content-type"};
    QList<QByteArray> names;
    for (const QByteArray &name : request.headerNames()) {
        if (known.contains(name))
            names << name;
    }
    return names;
}
} // namespace

class AppInitConfigHeaders : public HttpTestBase {
protected:
    DevService::Request send(HttpApiRequest request)
    {
        // Reads request.url, so it has to come before the request is moved into _startRequest.
        dev().queueReply(request.url, dev().plainReply(10000, nullptr, QString()));
        run(http_request::_startRequest(std::move(request)));
        auto sent = dev().lastRequest();
        // An EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a
        // value; the empty Request below lets the calling test go on without dereferencing an
        // empty optional.
        EXPECT_TRUE(sent.has_value());
        return sent.value_or(DevService::Request());
    }
};

TEST_F(AppInitConfigHeaders, InitDioSetsTheBaseAndTheHeaderSource)
{
    // Clears what an earlier configuration left behind, so that the checks after initConfig prove
    // that this call did the setting.
    AppInitConfig::resetForTest();
    EXPECT_FALSE(HttpApiRequest::apiServiceUrl.has_value());
    EXPECT_FALSE(http_request::hasHeaderSource());
    run(AppInitConfig::instance().initConfig());
    EXPECT_EQ(HttpApiRequest::apiServiceUrl, dev().baseUrl() + QStringLiteral("/"));
    EXPECT_TRUE(http_request::hasHeaderSource());
}

TEST_F(AppInitConfigHeaders, BeforeLoginUidAndTokenGoEmptyInTheFixedOrder)
{
    const auto sent = send(HttpApiRequest::post(kPath));
    EXPECT_EQ(ours(sent), (QList<QByteArray>{"device_type", "uid", "satoken", "androidid", "request_time",
                                             "accept", "content-type"}));
    EXPECT_EQ(sent.header("device_type"), "android");
    // Checked apart from the value, because an empty value alone does not prove that the header
    // was sent.
    EXPECT_TRUE(sent.hasHeader("uid"));
    EXPECT_EQ(sent.header("uid"), "");
    EXPECT_EQ(sent.header("satoken"), "");
    EXPECT_EQ(sent.header("androidid"), "");
    EXPECT_EQ(sent.header("accept"), "*/*");
    bool ok = false;
    // toLongLong gives 0 for unreadable text, so ok tells a bad value from a number. The value is
    // in milliseconds, and the margin allows one minute.
    const qint64 time = sent.header("request_time").toLongLong(&ok);
    EXPECT_TRUE(ok);
    EXPECT_NEAR(double(time), double(QDateTime::currentMSecsSinceEpoch()), 60000.0);
}

TEST_F(AppInitConfigHeaders, LoginValuesAreSentAndNoValuesAreLeftOut)
{
    AppInitConfig::instance().updateBaseMap(QStringLiteral("u42"), QStringLiteral("tok"));
    auto sent = send(HttpApiRequest::get(kPath));
    EXPECT_EQ(sent.header("uid"), "u42");
    EXPECT_EQ(sent.header("satoken"), "tok");

    // std::nullopt drops the two headers altogether, unlike the empty strings before login, which
    // still go out.
    AppInitConfig::instance().updateBaseMap(std::nullopt, std::nullopt);
    sent = send(HttpApiRequest::get(kPath));
    EXPECT_FALSE(sent.hasHeader("uid"));
    EXPECT_FALSE(sent.hasHeader("satoken"));
    EXPECT_EQ(ours(sent),
              (QList<QByteArray>{"device_type", "androidid", "request_time", "accept", "content-type"}));
}

TEST_F(AppInitConfigHeaders, RequestTimeIsTakenPerRequest)
{
    BaseRequestParam param;
    const Json first = param.getRequestMap();
    // Two calls within the same millisecond would get equal stamps and fail the strict comparison
    // below.
    ASSERT_TRUE(test_wait::until(
        [&] { return QDateTime::currentMSecsSinceEpoch() > first["request_time"].get<qint64>(); }, 1000));
    const Json second = param.getRequestMap();
    EXPECT_TRUE(first["request_time"].is_number_integer());
    EXPECT_GT(second["request_time"].get<qint64>(), first["request_time"].get<qint64>());
    // The base map holds no request_time, so the stamp is added with each getRequestMap call.
    EXPECT_EQ(
        json_util::dump(param.baseMap()),
        QStringLiteral("{\"device_type\":\"android\",\"uid\":\"\",\"satoken\":\"\",\"androidid\":\"\"}"));
}

TEST_F(AppInitConfigHeaders, IdentityHeadersGoOnlyToTheApiHost)
{
    AppInitConfig::instance().updateBaseMap(QStringLiteral("u42"), QStringLiteral("tok"));
    // A second service with its own base URL plays the foreign host. The login values are filled
    // in beforehand, so their absence there comes from the host and not from missing values.
    DevService other;
    ASSERT_NE(other.start(), 0);
    other.queueReply(QStringLiteral("x"), DevService::plainReply(10000, nullptr, QString()));
    run(http_request::_startRequest(HttpApiRequest::post(other.baseUrl() + QStringLiteral("/x"))));
    const auto sent = other.lastRequest();
    ASSERT_TRUE(sent);
    EXPECT_FALSE(sent->hasHeader("uid"));
    EXPECT_FALSE(sent->hasHeader("satoken"));
    EXPECT_FALSE(sent->hasHeader("device_type"));
    EXPECT_EQ(sent->header("accept"), "*/*");

    // The same host through an absolute URL is still the API host.
    dev().queueReply(QStringLiteral("y"), DevService::plainReply(10000, nullptr, QString()));
    run(http_request::_startRequest(HttpApiRequest::post(dev().baseUrl() + QStringLiteral("/y"))));
    EXPECT_EQ(dev().lastRequest()->header("satoken"), "tok");
}

// The "network" start-up step refuses a payload key that cannot serve the API host, with a message
// that says why (and never quotes the key), and configures nothing.
TEST_F(AppInitConfigHeaders, NetworkStepRefusesUnusablePayloadKeys)
{
    struct Row {
        const char *name;
        QByteArray key; // empty = the build's development key
        QByteArray apiBase;
        const char *problem; // empty = accepted
    };
    // The host decides whether the development key is accepted, while the length rule holds on
    // loopback too. The wrong lengths lie on both sides of 16: 10 and 17 bytes, and 0 for the
    // empty key.
    const QByteArray loopback = dev().baseUrl().toUtf8();
    const std::vector<Row> rows = {
        {"development key on loopback", {}, loopback, ""},
        {"development key on a remote host", {}, "https://api.example.com", "development payload key"},
        {"service key on a remote host", "a1b2c3d4e5f60718", "https://api.example.com", ""},
        {"short key", "0123456789", loopback, "not 16 bytes"},
        {"long key", "0123456789abcdef0", "https://api.example.com", "not 16 bytes"},
        {"empty key", "", loopback, "not 16 bytes"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // An accepted row leaves the base URL set, which would break the has_value check of a
        // refused row after it.
        AppInitConfig::resetForTest();
        ScopedEnv base("TELVI_API_BASE_URL", row.apiBase);
        // The optional lets the variable be set for some rows and still keeps the guard alive
        // until initConfig has run.
        std::optional<ScopedEnv> key;
        // An empty key normally leaves the variable alone; the row named "empty key" sets it to an
        // empty value instead, so renaming that row changes what it tests.
        if (!row.key.isEmpty() || QByteArray(row.name) == "empty key")
            key.emplace("TELVI_PAYLOAD_KEY", row.key);
        std::string failure;
        try {
            run(AppInitConfig::instance().initConfig());
        } catch (const std::exception &e) {
            failure = e.what();
        }
        // Accepted rows need their own branch: searching for an empty problem matches at position
        // 0 of any text and would hide a failure.
        if (QByteArray(row.problem).isEmpty()) {
            EXPECT_EQ(failure, std::string());
            EXPECT_TRUE(HttpApiRequest::apiServiceUrl.has_value());
        } else {
            EXPECT_NE(failure.find(row.problem), std::string::npos) << failure;
            EXPECT_FALSE(HttpApiRequest::apiServiceUrl.has_value());
            EXPECT_FALSE(http_request::hasHeaderSource());
            // An empty key would be found at position 0 of any message and fail the check.
            if (!row.key.isEmpty()) {
                EXPECT_EQ(failure.find(row.key.toStdString()), std::string::npos);
            }
        }
    }
}

} // namespace app_init_config_test
