#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <functional>
#include <vector>

#include "app/http/td_dio_instance.h"
#include "app/utils/app_clock.h"
#include "app/utils/oss_client.h"
#include "devservice/oss_bucket.h"
#include "tests/media/media_test_support.h"
#include "tests/support/http_test_support.h"
#include "tests/support/wait_until.h"

namespace oss_bucket_test {

// The stand-in bucket checks what a real one checks; each case spoils one part of a correctly signed PUT.
class OssBucketTest : public HttpTestBase {
protected:
    struct Put {
        QByteArray object = "chat_image/t.jpg";
        QByteArray body = "body-bytes";
        QByteArray contentType = "image/jpeg";
        QByteArray md5;
        QByteArray date;
        QList<QPair<QByteArray, QByteArray>> oss;
        QByteArray authorization;
    };

    // A PUT signed with credentials the bucket issued.
    Put signedPut()
    {
        const OssCredentials c = run(OssClient::credentials());
        Put p;
        p.md5 = QCryptographicHash::hash(p.body, QCryptographicHash::Md5).toBase64();
        p.date = OssClient::httpDate(app_clock::now());
        p.oss = {{"x-oss-forbid-overwrite", "true"},
                 {"x-oss-object-acl", "public-read"},
                 {"x-oss-security-token", c.securityToken.toUtf8()}};
        p.authorization = OssClient::authorization(
            c.accessKeyId, c.accessKeySecret,
            OssClient::stringToSign("PUT", p.md5, p.contentType, p.date, p.oss,
                                    "/" + QByteArray(media_test::kBucketName) + "/" + p.object));
        return p;
    }

    int send(const Put &p)
    {
        QNetworkRequest request(QUrl(dev().baseUrl() + QLatin1Char('/') + QString::fromUtf8(p.object)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, p.contentType);
        request.setRawHeader("Content-MD5", p.md5);
        request.setRawHeader("Date", p.date);
        for (const auto &[n, v] : p.oss)
            request.setRawHeader(n, v);
        request.setRawHeader("Authorization", p.authorization);
        QNetworkReply *reply = TDDioInstance::instance().put(request, p.body);
        EXPECT_TRUE(test_wait::until([&] { return reply->isFinished(); }));
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        m_lastBody = reply->readAll();
        reply->deleteLater();
        return status;
    }

    QByteArray m_lastBody;
};

TEST_F(OssBucketTest, EverySpoiledPartIsRefused)
{
    media_test::BucketSettings settings(dev());
    struct Case {
        const char *name;
        std::function<void(Put &)> spoil;
        int status;
        const char *code;
    };
    const std::vector<Case> cases = {
        {"acl changed after signing", [](Put &p) { p.oss[1].second = "private"; }, 403,
         "SignatureDoesNotMatch"},
        {"other object", [](Put &p) { p.object = "chat_image/other.jpg"; }, 403, "SignatureDoesNotMatch"},
        {"other date", [](Put &p) { p.date = "Thu, 01 Jan 1970 00:00:00 GMT"; }, 403,
         "SignatureDoesNotMatch"},
        {"other token", [](Put &p) { p.oss[2].second = "forged"; }, 403, "InvalidSecurityToken"},
        {"unknown key", [](Put &p) { p.authorization = "OSS STS.nobody:abc="; }, 403, "InvalidAccessKeyId"},
        {"unsigned", [](Put &p) { p.authorization.clear(); }, 403, "AccessDenied"},
        {"body changed", [](Put &p) { p.body = "other-bytes"; }, 400, "InvalidDigest"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Put p = signedPut();
        c.spoil(p);
        EXPECT_EQ(send(p), c.status);
        EXPECT_TRUE(m_lastBody.contains(QByteArray("<Code>") + c.code + "</Code>"))
            << m_lastBody.toStdString();
    }
    EXPECT_EQ(OssBucket::of(dev()).objectCount(), 0);

    // Unspoiled it is stored once, and the control API lists it.
    EXPECT_EQ(send(signedPut()), 200);
    EXPECT_EQ(send(signedPut()), 409);
    EXPECT_EQ(OssBucket::of(dev()).objectKeys(), QStringList{QStringLiteral("chat_image/t.jpg")});
    QNetworkReply *listing = TDDioInstance::instance().get(
        QNetworkRequest(QUrl(dev().baseUrl() + QLatin1Char('/') + QLatin1String(OssBucket::kObjectsPath))));
    ASSERT_TRUE(test_wait::until([&] { return listing->isFinished(); }));
    const auto listed = json_util::parse(listing->readAll());
    listing->deleteLater();
    ASSERT_TRUE(listed);
    EXPECT_EQ((*listed)["data"][0]["key"], "chat_image/t.jpg");
    EXPECT_EQ((*listed)["data"][0]["acl"], "public-read");
    EXPECT_EQ((*listed)["data"][0]["size"], 10);
    // Nothing of the credentials is in the listing.
    for (const QString &secret : OssBucket::of(dev()).issuedSecrets())
        EXPECT_FALSE(json_util::dump(*listed).contains(secret));
}

} // namespace oss_bucket_test
