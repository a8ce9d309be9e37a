#include <QDateTime>

#include <gtest/gtest.h>

#include "app/app_init_config.h"
#include "app/http/http_api_request.h"
#include "app/http/http_request.h"
#include "tests/support/http_test_support.h"

namespace {
const QString kPath = QStringLiteral("io-test/api/headers");

QList<QByteArray> ours(const DevService::Request &request)
{
    // The headers this client sets, in the order they went out (the HTTP stack adds its own around them).
    static const QList<QByteArray> known = {"device_type", "uid", "satoken", "androidid", "request_time", "accept", "content-type"};
    QList<QByteArray> names;
    for (const QByteArray &name : request.headerNames()) {
        if (known.contains(name))
            names << name;
    }
    return names;
}
} // namespace

class AppInitConfigHeaders : public HttpTestBase
{
protected:
    DevService::Request send(HttpApiRequest request)
    {
        dev().queueReply(request.url, dev().plainReply(10000, nullptr, QString()));
        run(http_request::_startRequest(std::move(request)));
        auto sent = dev().lastRequest();
        EXPECT_TRUE(sent.has_value());
        return sent.value_or(DevService::Request());
    }
};

TEST_F(AppInitConfigHeaders, InitDioSetsTheBaseAndTheHeaderSource)
{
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
    EXPECT_EQ(ours(sent), (QList<QByteArray>{"device_type", "uid", "satoken", "androidid", "request_time", "accept", "content-type"}));
    EXPECT_EQ(sent.header("device_type"), "android");
    EXPECT_TRUE(sent.hasHeader("uid"));
    EXPECT_EQ(sent.header("uid"), "");
    EXPECT_EQ(sent.header("satoken"), "");
    EXPECT_EQ(sent.header("androidid"), "");
    EXPECT_EQ(sent.header("accept"), "*/*");
    bool ok = false;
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

    AppInitConfig::instance().updateBaseMap(std::nullopt, std::nullopt);
    sent = send(HttpApiRequest::get(kPath));
    EXPECT_FALSE(sent.hasHeader("uid"));
    EXPECT_FALSE(sent.hasHeader("satoken"));
    EXPECT_EQ(ours(sent), (QList<QByteArray>{"device_type", "androidid", "request_time", "accept", "content-type"}));
}

TEST_F(AppInitConfigHeaders, RequestTimeIsTakenPerRequest)
{
    BaseRequestParam param;
    const Json first = param.getRequestMap();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QDateTime::currentMSecsSinceEpoch() > first["request_time"].get<qint64>(); }, 1000));
    const Json second = param.getRequestMap();
    EXPECT_TRUE(first["request_time"].is_number_integer());
    EXPECT_GT(second["request_time"].get<qint64>(), first["request_time"].get<qint64>());
    EXPECT_EQ(json_util::dump(param.baseMap()), QStringLiteral("{\"device_type\":\"android\",\"uid\":\"\",\"satoken\":\"\",\"androidid\":\"\"}"));
}

TEST_F(AppInitConfigHeaders, IdentityHeadersGoOnlyToTheApiHost)
{
    AppInitConfig::instance().updateBaseMap(QStringLiteral("u42"), QStringLiteral("tok"));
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
