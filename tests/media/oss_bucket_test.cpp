/*
 * Sends PUT requests to the devservice bucket over HTTP and checks which of them it stores and
 * which error code it gives the others. A request is first built and signed as plain data by
 * signedPut(), a case's function then edits that data, and send() puts it on the wire as it
 * stands, leaving the answer's body for the checks. BucketSettings has to exist before the first
 * signedPut(), because it binds the token endpoint that the credentials come from.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimeZone>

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
    // Holds the request's parts apart from Qt's request object, so a case can change one after
    // signing. Nothing is recomputed on a change: the authorization keeps covering the old values,
    // and that mismatch is what the signature cases rely on.
    struct Put {
        QByteArray object = "chat_image/t.jpg";
        QByteArray body = "body-bytes";
        QByteArray contentType = "image/jpeg";
        QByteArray md5;
        QByteArray date;
        // The cases reach into this list by position: index 1 is the ACL, index 2 the security
        // token, and x-oss-date, when present, comes last. Reordering it in signedPut() would make
        // them spoil a different header.
        QList<QPair<QByteArray, QByteArray>> oss;
        QByteArray authorization;
    };

    // A PUT signed with credentials the bucket issued, dated by the app's clock; with `xOssDate` that
    // header is sent and signed as the date line.
    Put signedPut(const QByteArray &object = "chat_image/t.jpg", bool xOssDate = false)
    {
        const OssCredentials c = run(OssClient::credentials());
        Put p;
        p.object = object;
        // Content-MD5 carries the 16 raw digest bytes in base64, not the hex text.
        p.md5 = QCryptographicHash::hash(p.body, QCryptographicHash::Md5).toBase64();
        p.date = OssClient::httpDate(app_clock::now());
        p.oss = {{"x-oss-forbid-overwrite", "true"},
                 {"x-oss-object-acl", "public-read"},
                 {"x-oss-security-token", c.securityToken.toUtf8()}};
        if (xOssDate)
            p.oss.append({"x-oss-date", p.date});
        // The signed resource includes the bucket name, here "/telvi-media/chat_image/t.jpg",
        // although send() requests only "/chat_image/t.jpg".
        p.authorization = OssClient::authorization(
            c.accessKeyId, c.accessKeySecret,
            OssClient::stringToSign("PUT", p.md5, p.contentType, p.date, p.oss,
                                    "/" + QByteArray(media_test::kBucketName) + "/" + p.object));
        return p;
    }

    // Sends the request unchanged and waits for the answer. Returns 0 when no HTTP status arrived,
    // since the missing attribute converts to 0.
    int send(const Put &p)
    {
        QNetworkRequest request(QUrl(dev().baseUrl() + QLatin1Char('/') + QString::fromUtf8(p.object)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, p.contentType);
        request.setRawHeader("Content-MD5", p.md5);
        // An empty date leaves the header out altogether, which the cases without a Date need; an
        // empty header would be a different request.
        if (!p.date.isEmpty())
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

    // Overwritten by each send(), so it has to be checked before the next one.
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
    // The edits are chosen so that one check alone explains the code. The other date is just 60
    // seconds off, too little to count as clock skew, so the signature must catch it. The changed
    // body leaves the signed Content-MD5 as it was, so the signature still matches and the digest
    // check answers with 400.
    const std::vector<Case> cases = {
        {"acl changed after signing", [](Put &p) { p.oss[1].second = "private"; }, 403,
         "SignatureDoesNotMatch"},
        {"other object", [](Put &p) { p.object = "chat_image/other.jpg"; }, 403, "SignatureDoesNotMatch"},
        {"other date", [](Put &p) { p.date = OssClient::httpDate(app_clock::now().addSecs(60)); }, 403,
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
    // Signed afresh and valid in itself; it is refused because the name is taken and
    // x-oss-forbid-overwrite is true.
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

// The date line is x-oss-date when sent, else Date; it must be there and near the bucket's clock.
TEST_F(OssBucketTest, TheSignedDateIsXOssDateElseDateAndNearTheClock)
{
    media_test::BucketSettings settings(dev());
    const QDateTime t0(QDate(2026, 3, 1), QTime(10, 0, 0), QTimeZone::utc());
    // Must follow BucketSettings, whose constructor ties the bucket's clock to the app's. With the
    // two tied, fixing the app's clock below would move both and no request would ever be skewed.
    OssBucket::of(dev()).setClock([t0] { return t0; });
    const QByteArray farOff = OssClient::httpDate(t0.addSecs(-3600));
    struct Case {
        const char *name;
        int clientAheadSecs; // the client's clock against the bucket's
        bool xOssDate;
        std::function<void(Put &)> change; // after signing
        int status;
        const char *code; // none for a success
    };
    // The accepted skew ends somewhere between 14 and 16 minutes in either direction. For example
    // -16 * 60 dates the request 09:44:00 while the bucket reads 10:00:00.
    const std::vector<Case> cases = {
        {"Date on time", 0, false, {}, 200, nullptr},
        {"Date 14 minutes behind", -14 * 60, false, {}, 200, nullptr},
        {"Date 14 minutes ahead", 14 * 60, false, {}, 200, nullptr},
        {"Date 16 minutes behind", -16 * 60, false, {}, 403, "RequestTimeTooSkewed"},
        {"Date 16 minutes ahead", 16 * 60, false, {}, 403, "RequestTimeTooSkewed"},
        {"x-oss-date signed, no Date", 0, true, [](Put &p) { p.date.clear(); }, 200, nullptr},
        {"x-oss-date signed, Date far off", 0, true, [farOff](Put &p) { p.date = farOff; }, 200, nullptr},
        {"x-oss-date far off, Date on time", -16 * 60, true,
         [t0](Put &p) { p.date = OssClient::httpDate(t0); }, 403, "RequestTimeTooSkewed"},
        {"x-oss-date added after signing Date", 0, false,
         [](Put &p) {
             // The added value equals the signed Date, so the time is acceptable; the extra x-oss-
             // header alone breaks the signature.
             p.oss.append({"x-oss-date", p.date});
         },
         403, "SignatureDoesNotMatch"},
        {"x-oss-date changed after signing", 0, true,
         [t0](Put &p) { p.oss.last().second = OssClient::httpDate(t0.addSecs(1)); }, 403,
         "SignatureDoesNotMatch"},
        {"no date at all", 0, false, [](Put &p) { p.date.clear(); }, 403, "AccessDenied"},
        {"unreadable date", 0, false, [](Put &p) { p.date = "yesterday"; }, 403, "AccessDenied"},
    };
    int stored = 0;
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        app_clock::fix(t0.addSecs(c.clientAheadSecs));
        // A new name for each case, d1.jpg, d2.jpg and so on, keeps a later success from being
        // refused as an overwrite.
        Put p = signedPut("chat_image/d" + QByteArray::number(++n) + ".jpg", c.xOssDate);
        // An empty std::function tests false here; calling it would throw.
        if (c.change)
            c.change(p);
        EXPECT_EQ(send(p), c.status) << m_lastBody.toStdString();
        if (c.code)
            EXPECT_TRUE(m_lastBody.contains(QByteArray("<Code>") + c.code + "</Code>"))
                << m_lastBody.toStdString();
        else
            ++stored;
        EXPECT_EQ(OssBucket::of(dev()).objectCount(), stored);
    }
}

} // namespace oss_bucket_test
