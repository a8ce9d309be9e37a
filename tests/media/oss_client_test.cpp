/*
 * Checks OssClient against the devservice bucket: the requests it signs and sends, the URLs it
 * answers, how long it keeps credentials, and the errors it raises. The fixture binds the client
 * to the test's own service, and put() turns one upload into either a URL or an error text. Tests
 * then compare that result with the request the service received and with what the bucket stored
 * or counted. The client keeps its credentials between calls, so cases that depend on a fresh
 * token first drop them or rebind the endpoint.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimeZone>

#include <memory>
#include <optional>
#include <vector>

#include "app/http/http_request.h"
#include "app/http/td_dio_instance.h"
#include "app/utils/app_clock.h"
#include "app/utils/oss_client.h"
#include "devservice/oss_bucket.h"
#include "tests/media/media_test_support.h"
#include "tests/support/http_test_support.h"
#include "tests/support/wait_until.h"

namespace oss_client_test {

using media_test::BucketSettings;

// The members are public because the failure cases are plain lambdas that receive an OssClientTest
// reference and call bucket() and run() on it; protected access would not compile there.
class OssClientTest : public HttpTestBase {
public:
    void SetUp() override
    {
        HttpTestBase::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        // Created after the base class's SetUp because it needs dev(), and released in TearDown
        // before the base class takes its own parts down.
        m_settings = std::make_unique<BucketSettings>(dev());
    }
    void TearDown() override
    {
        m_settings.reset();
        HttpTestBase::TearDown();
    }

    template <class T> static T run(QCoro::Task<T> task) { return HttpTestBase::run(std::move(task)); }

    // Writes the bytes under the test's temporary directory and returns the path. With the default
    // name a second call replaces the first call's content, so an earlier path then leads to the
    // new bytes.
    QString file(const QByteArray &bytes, const QString &name = QStringLiteral("body.bin"))
    {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(media_test::writeFile(path, bytes));
        return path;
    }
    OssBucket &bucket() { return OssBucket::of(dev()); }

    // Runs one put to its end: the URL, or the error's text.
    struct PutResult {
        std::optional<QString> url;
        QString error;
    };
    // Catches OssClient::Error alone. An exception of another type leaves the helper and fails the
    // test, so each expected failure also proves that the client reports it as its own error type.
    PutResult put(const QString &object, const QString &path, const QByteArray &type = "image/jpeg")
    {
        PutResult result;
        try {
            result.url = run(OssClient::putObject(object, path, type));
        } catch (const OssClient::Error &e) {
            result.error = QString::fromUtf8(e.what());
        }
        return result;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<BucketSettings> m_settings;
};

// Clock, credentials and body are all constant, so the signature has exactly one right value and
// can be compared as text.
TEST_F(OssClientTest, FixedRequestCarriesTheIndependentlyComputedSignature)
{
    // Expected value computed outside this code base (Python's hmac over the documented string to sign).
    app_clock::fix(QDateTime(QDate(2005, 11, 17), QTime(18, 49, 58), QTimeZone::utc()));
    // Answers in place of the bucket's token endpoint. The expiration lies 70 minutes after the
    // fixed clock, well outside the renewal margin, so the client uses these credentials as they
    // are.
    dev().setHandler(QString::fromLatin1(OssBucket::kTokenPath), [](const DevService::Request &) {
        Json data = Json::object();
        data["AccessKeyId"] = "STS.fixed";
        data["AccessKeySecret"] = "OtxrzxIsfpFjA7SwPzILwy8Bw21TLhquhboDYROV";
        data["SecurityToken"] = "CAIS-token-value";
        data["Expiration"] = "2005-11-17T20:00:00Z";
        return std::optional<DevService::Reply>(DevService::plainReply(10000, data, QString()));
    });
    const QByteArray body = QByteArray("0123456789").repeated(10);
    // The bucket never issued this id, so it refuses; the request as sent is what counts here.
    const PutResult result = put(QStringLiteral("chat_image/1132253398000_a.jpg"), file(body));
    EXPECT_FALSE(result.url);

    const auto sent = dev().lastRequest(QStringLiteral("chat_image/1132253398000_a.jpg"));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->method, "PUT");
    EXPECT_EQ(sent->header("authorization"), "OSS STS.fixed:Kd0lS1bBP82ygi4X3zjfyUCacQ8=");
    EXPECT_EQ(sent->header("date"), "Thu, 17 Nov 2005 18:49:58 GMT");
    EXPECT_EQ(sent->header("content-md5"), "egiwfoRkFwPl8sg2qlmhcA==");
    EXPECT_EQ(sent->header("content-type"), "image/jpeg");
    EXPECT_EQ(sent->header("x-oss-security-token"), "CAIS-token-value");
    EXPECT_EQ(sent->header("x-oss-object-acl"), "public-read");
    EXPECT_EQ(sent->header("x-oss-forbid-overwrite"), "true");
    EXPECT_EQ(sent->header("x-oss-storage-class"), "Standard");
    EXPECT_EQ(sent->body, body);
}

TEST_F(OssClientTest, StoredObjectIsPublicAndServedAtItsUrl)
{
    const QByteArray body = QByteArray("picture-bytes-").repeated(100);
    const PutResult result = put(QStringLiteral("chat_image/1_pic.jpg"), file(body));
    // Stops the test here on failure, because the URL is dereferenced right after.
    ASSERT_TRUE(result.url) << result.error.toStdString();
    EXPECT_EQ(*result.url, dev().baseUrl() + QStringLiteral("/chat_image/1_pic.jpg"));
    const auto stored = bucket().object(QStringLiteral("chat_image/1_pic.jpg"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->content, body);
    EXPECT_EQ(stored->acl, "public-read");
    EXPECT_EQ(stored->contentType, "image/jpeg");

    // Served as it was stored, processing parameters ignored.
    QNetworkReply *reply = TDDioInstance::instance().get(
        QNetworkRequest(QUrl(*result.url + QStringLiteral("?x-oss-process=image/resize,w_120"))));
    ASSERT_TRUE(test_wait::until([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->readAll(), body);
    reply->deleteLater();

    // The same name again is refused: objects are never overwritten.
    const PutResult again = put(QStringLiteral("chat_image/1_pic.jpg"), file("other"));
    EXPECT_FALSE(again.url);
    EXPECT_TRUE(again.error.contains(QStringLiteral("409"))) << again.error.toStdString();
    // The refused second put must leave the first bytes in place, not merely report an error.
    EXPECT_EQ(bucket().object(QStringLiteral("chat_image/1_pic.jpg"))->content, body);
}

// Names that mean something else when they stand unencoded in a URL: each is stored under itself (so the
// bucket checked a signature over the raw name), travels encoded segment by segment, and is served back
// at the URL the put answers.
TEST_F(OssClientTest, ObjectNamesAreEncodedOnTheWireAndSignedAsThemselves)
{
    struct Case {
        const char *name;
        const char *onTheWire;
    };
    // A literal percent sign shows why encoding matters: "a%41.jpg" sent as it is would be read as
    // "aA.jpg", so the percent itself travels as %25. Slashes stay as separators, while a question
    // mark or hash would otherwise cut the path short.
    const Case cases[] = {
        {"chat_image/a%41.jpg", "chat_image/a%2541.jpg"},
        {"chat_image/100%25.jpg", "chat_image/100%2525.jpg"},
        {"chat_image/what?.jpg", "chat_image/what%3F.jpg"},
        {"chat_image/no#1.jpg", "chat_image/no%231.jpg"},
        {"chat_image/two words.jpg", "chat_image/two%20words.jpg"},
        {"chat_image/a+b.jpg", "chat_image/a%2Bb.jpg"},
        {"chat_image/中文.jpg", "chat_image/%E4%B8%AD%E6%96%87.jpg"},
        {"dir one/sub?/x~y-z_1.jpg", "dir%20one/sub%3F/x~y-z_1.jpg"},
    };
    int stored = 0;
    for (const Case &c : cases) {
        const QString name = QString::fromUtf8(c.name);
        SCOPED_TRACE(c.name);
        const QByteArray body = "bytes of " + QByteArray(c.name);
        const PutResult result = put(name, file(body));
        ASSERT_TRUE(result.url) << result.error.toStdString();
        const QString expectedUrl = dev().baseUrl() + QLatin1Char('/') + QLatin1String(c.onTheWire);
        EXPECT_EQ(*result.url, expectedUrl);
        EXPECT_EQ(OssClient::objectUrl(name), expectedUrl);

        // The service looks requests up by the decoded name, whereas target below is the path as
        // it came over the wire.
        const auto sent = dev().lastRequest(name);
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->target, "/" + QByteArray(c.onTheWire));
        const auto object = bucket().object(name);
        ASSERT_TRUE(object);
        EXPECT_EQ(object->content, body);
        // Growing by one each time shows that no two names end up as the same key.
        EXPECT_EQ(bucket().objectCount(), ++stored);

        // Strict parsing takes the URL exactly as answered. The tolerant mode could repair a badly
        // encoded URL and hide the mistake. The Latin-1 conversion loses nothing, since an encoded
        // URL is plain ASCII.
        QNetworkReply *reply = TDDioInstance::instance().get(
            QNetworkRequest(QUrl::fromEncoded(result.url->toLatin1(), QUrl::StrictMode)));
        ASSERT_TRUE(test_wait::until([&] { return reply->isFinished(); }));
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        EXPECT_EQ(reply->readAll(), body);
        reply->deleteLater();
    }
    // Shows that no name got through only after a refused first attempt.
    EXPECT_EQ(bucket().putsRefused(), 0);
}

TEST_F(OssClientTest, ThreeUploadsShareOneTokenRequest)
{
    const QString path = file(QByteArray(4096, 'x'));
    // done is set on success and failure alike, so a failed upload ends the wait at once; ok tells
    // the two apart.
    struct Slot {
        bool done = false;
        bool ok = false;
    };
    // Shared with the coroutines, because a failed wait returns from the test while uploads may
    // still be running and will write to their slots. The vector keeps its size, so the slots stay
    // where they are.
    auto outcomes = std::make_shared<std::vector<Slot>>(3);
    for (int i = 0; i < 3; ++i) {
        // Everything is passed as a parameter and nothing is captured. Parameters are copied into
        // the coroutine's frame, while captures would be gone with the temporary lambda after this
        // statement, long before the upload resumes.
        auto task = [](QString object, QString p, std::shared_ptr<std::vector<Slot>> s,
                       int at) -> QCoro::Task<void> {
            try {
                auto putting = OssClient::putObject(object, p, "image/jpeg");
                co_await std::move(putting);
                (*s)[at].ok = true;
            } catch (...) {
            }
            (*s)[at].done = true;
        }(QStringLiteral("chat_image/%1.jpg").arg(i), path, outcomes, i);
        // A QCoro task starts at once and runs on after its handle is destroyed, so the loop
        // leaves three uploads in flight together.
        Q_UNUSED(task);
    }
    ASSERT_TRUE(test_wait::until([&] {
        return std::all_of(outcomes->begin(), outcomes->end(), [](const Slot &s) { return s.done; });
    }));
    for (const Slot &s : *outcomes)
        EXPECT_TRUE(s.ok);
    // The uploads start back to back before the test waits for anything, so one request has to
    // serve all three. It is counted at the service and in the client.
    EXPECT_EQ(bucket().tokenRequests(), 1);
    EXPECT_EQ(OssClient::tokenRequestCount(), 1);
    EXPECT_EQ(bucket().objectCount(), 3);
}

TEST_F(OssClientTest, CredentialsAreRenewedFiveMinutesBeforeExpiry)
{
    const QDateTime t0(QDate(2026, 3, 1), QTime(10, 0, 0), QTimeZone::utc());
    struct Case {
        int secondsBeforeExpiry;
        int tokenRequests;
    };
    // The token is issued at 10:00:00 and expires at 11:00:00. With 299 the second call comes at
    // 10:55:01, inside the five minutes, and a new token is fetched; with 301 it comes at 10:54:59
    // and the cached one is used. The exact 300 is not covered.
    for (const Case c : {Case{299, 2}, Case{301, 1}, Case{3599, 1}, Case{0, 2}}) {
        SCOPED_TRACE(c.secondsBeforeExpiry);
        // The change of address and back has to clear the previous case's credentials. They would
        // still be valid at t0, would answer the first call below, and the count would come out
        // one short.
        OssClient::bindTokenEndpoint(QStringLiteral("http://127.0.0.1:1/unused"));
        OssClient::bindTokenEndpoint(dev().baseUrl() + QLatin1Char('/') +
                                     QLatin1String(OssBucket::kTokenPath));
        const int before = bucket().tokenRequests();
        // The bucket's clock stays at t0, so each token expires at 11:00:00 and only the app's
        // clock moves towards it.
        bucket().setClock([t0] { return t0; });
        app_clock::fix(t0);
        const OssCredentials first = run(OssClient::credentials());
        EXPECT_EQ(first.expiration, t0.addSecs(3600));
        app_clock::fix(first.expiration.addSecs(-c.secondsBeforeExpiry));
        const OssCredentials second = run(OssClient::credentials());
        EXPECT_EQ(bucket().tokenRequests() - before, c.tokenRequests);
        // Each issued token has its own id, so equal ids mean that the cached one was used.
        EXPECT_EQ(second.accessKeyId == first.accessKeyId, c.tokenRequests == 1);
    }
}

TEST_F(OssClientTest, FailuresAreErrorsNeverCrashes)
{
    const QString path = file(QByteArray(1024, 'p'));
    struct Case {
        const char *name;
        std::function<void(OssClientTest &)> arrange;
        const char *errorPart;
    };
    const std::vector<Case> cases = {
        {"token refused", [](OssClientTest &t) { t.bucket().setTokenRefused(true); },
         "token endpoint refused"},
        {"expired at once", [](OssClientTest &t) { t.bucket().setExpireAtOnce(true); },
         "403 SecurityTokenExpired"},
        {"bucket refuses", [](OssClientTest &t) { t.bucket().setRefusePuts(true); }, "403 AccessDenied"},
        {"credentials revoked",
         [](OssClientTest &t) {
             // Fills the cache first, so that the put signs with an id the bucket has just
             // forgotten instead of asking for a new one.
             t.run(OssClient::credentials());
             t.bucket().revokeCredentials();
         },
         "403 InvalidAccessKeyId"},
        {"stalled",
         [](OssClientTest &t) {
             t.bucket().setHoldPuts(true);
             // Shortened so that the held upload is given up quickly. The loop does not put the
             // timeouts back, so a case added after this one would run with 150 ms as well.
             http_request::sendTimeout = std::chrono::milliseconds(150);
             http_request::receiveTimeout = std::chrono::milliseconds(150);
         },
         "moved no data"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The bucket lives through all cases, so each switch is turned off again before the next
        // case sets its own.
        bucket().setTokenRefused(false);
        bucket().setExpireAtOnce(false);
        bucket().setRefusePuts(false);
        bucket().setHoldPuts(false);
        // Forces a new token request, without which the token cases would be served from the cache
        // and never meet their failure.
        OssClient::dropCredentials();
        c.arrange(*this);
        const PutResult result = put(QStringLiteral("chat_image/f%1.jpg").arg(++n), path);
        EXPECT_FALSE(result.url);
        EXPECT_TRUE(result.error.contains(QLatin1String(c.errorPart))) << result.error.toStdString();
        // A refusal by the bucket leaves no credentials to be used again.
        if (QString::fromLatin1(c.errorPart).startsWith(QLatin1String("403")))
            EXPECT_FALSE(OssClient::hasCachedCredentials());
    }
    EXPECT_EQ(bucket().objectCount(), 0);
}

TEST_F(OssClientTest, WithoutSetupOrSettingsTheUploadFails)
{
    const QString path = file("abc");
    {
        // Hides the host set by the fixture for this block. A remote host over plain http gives no
        // base URL, so the upload fails over the setting.
        ScopedEnv remote("TELVI_OSS_BUCKET_HOST", "http://bucket.example.com");
        EXPECT_TRUE(OssClient::bucketBaseUrl().isEmpty());
        EXPECT_TRUE(
            put(QStringLiteral("chat_image/x.jpg"), path).error.contains(QLatin1String("bucket host")));
    }
    {
        // A host without a scheme is taken as https.
        ScopedEnv bare("TELVI_OSS_BUCKET_HOST", "bucket.example.com");
        EXPECT_EQ(OssClient::objectUrl(QStringLiteral("a/b.jpg")),
                  QStringLiteral("https://bucket.example.com/a/b.jpg"));
    }
    EXPECT_TRUE(put(QStringLiteral("chat_image/x.jpg"), m_dir.filePath(QStringLiteral("missing")))
                    .error.contains(QLatin1String("cannot be read")));
    EXPECT_THROW(OssClient::bindTokenEndpoint(QStringLiteral("http://token.example.com/t")),
                 OssClient::EndpointError);
}

TEST_F(OssClientTest, SigningOutForgetsTheCredentials)
{
    signIn(QStringLiteral("me"));
    run(OssClient::credentials());
    ASSERT_TRUE(OssClient::hasCachedCredentials());
    UserInfoVm::instance().logout();
    EXPECT_FALSE(OssClient::hasCachedCredentials());
    // The next account asks for its own.
    signIn(QStringLiteral("other"));
    run(OssClient::credentials());
    EXPECT_EQ(bucket().tokenRequests(), 2);
}

// Uses no fixture, because the fixture would bind the endpoint.
TEST(OssClientUnbound, CredentialsWithoutEndpointFail)
{
    // Credentials left by an earlier test in the same process would otherwise answer the call.
    OssClient::dropCredentials();
    bool failed = false;
    auto task = [](bool *out) -> QCoro::Task<void> {
        try {
            auto c = OssClient::credentials();
            co_await std::move(c);
        } catch (const OssClient::Error &) {
            *out = true;
        }
    }(&failed);
    ASSERT_TRUE(test_wait::until([&] { return failed; }, 2000));
}

TEST(OssCredentialsRead, FieldsMustBePresentTextAndTimed)
{
    const Json good = Json::parse(
        R"({"AccessKeyId":"id","AccessKeySecret":"s","SecurityToken":"t","Expiration":"2026-01-02T03:04:05Z"})");
    const auto read = OssCredentials::fromJson(good);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->expiration, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc()));
    // In turn: no expiration, an empty id, an id that is a number, an expiration that is no time,
    // and JSON that is not an object.
    for (
        const char *bad :
        {R"({"AccessKeyId":"id","AccessKeySecret":"s","SecurityToken":"t"})",
         R"({"AccessKeyId":"","AccessKeySecret":"s","SecurityToken":"t","Expiration":"2026-01-02T03:04:05Z"})",
         R"({"AccessKeyId":1,"AccessKeySecret":"s","SecurityToken":"t","Expiration":"2026-01-02T03:04:05Z"})",
         R"({"AccessKeyId":"id","AccessKeySecret":"s","SecurityToken":"t","Expiration":"tomorrow"})",
         R"([1])"}) {
        QString error;
        EXPECT_FALSE(OssCredentials::fromJson(Json::parse(bad), &error)) << bad;
        // The secret in these samples is "s". It is searched for with its quotes, since the bare
        // letter occurs in ordinary words.
        EXPECT_FALSE(error.contains(QLatin1String("\"s\""))) << error.toStdString();
    }
}

} // namespace oss_client_test
