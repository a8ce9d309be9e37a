/*
 * Exercises the content check and the file uploads of a development service over HTTP. The fixture
 * starts a service for each test and can post plain JSON, JSON enciphered into a "newData" field,
 * or a multipart form; each way ends in finish(), which waits for the reply and turns it into an
 * Answer. The tests then compare that answer with what the service itself holds, its recorded
 * requests and stored files, which they can ask for directly because it runs in the same process.
 */
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <gtest/gtest.h>

#include <memory>

#include "devservice/dev_service.h"
#include "tests/support/wait_until.h"

namespace chat_endpoints_test {

namespace {

const QByteArray kKey = "0a1b2c3d4e5f6a7b";

struct Answer {
    int httpStatus = 0;
    QByteArray contentType;
    QByteArray body;
    // Has no value when the body is not JSON. Reading it then is undefined behaviour, hence the
    // has_value() assertions in the tests.
    std::optional<Json> json;
};

struct FilePart {
    const char *field;
    const char *fileName;
    QByteArray content;
    QByteArray contentType;
};

} // namespace

class ChatEndpointsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        service.setPayloadKey(kKey);
        ASSERT_NE(service.start(), 0);
    }

    QString url(const QString &path) const { return service.baseUrl() + QLatin1Char('/') + path; }

    Answer finish(QNetworkReply *reply)
    {
        // Takes over the reply and deletes it on return, together with a form parented to it, so
        // callers must not touch the reply again and work from the Answer.
        std::unique_ptr<QNetworkReply> owned(reply);
        // A timeout is recorded but does not stop the function. A reply that has no HTTP status by
        // then gives 0, which is what toInt() makes of an unset attribute.
        EXPECT_TRUE(test_wait::until([&] { return reply->isFinished(); }, 5000));
        Answer answer;
        answer.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        answer.body = reply->readAll();
        answer.json = json_util::parse(answer.body);
        return answer;
    }

    Answer postJson(const QString &path, const Json &body)
    {
        QNetworkRequest request{QUrl(url(path))};
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        return finish(network.post(request, json_util::dumpUtf8(body)));
    }

    Answer postEnvelope(const QString &path, const Json &params)
    {
        // The service under test enciphers the parameters itself, so the key used here cannot
        // differ from the one it deciphers with.
        return postJson(path, Json{{"newData", service.encrypt(json_util::dump(params))}});
    }

    Answer postForm(const QString &path, const QList<FilePart> &files, const QByteArray &model)
    {
        auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        for (const auto &file : files) {
            QHttpPart part;
            // Both placeholders are filled in one arg() call. Chained calls would scan the result
            // again, and a "%2" inside the first value would then be replaced too.
            part.setHeader(QNetworkRequest::ContentDispositionHeader,
                           QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"")
                               .arg(QString::fromLatin1(file.field), QString::fromUtf8(file.fileName)));
            part.setHeader(QNetworkRequest::ContentTypeHeader, file.contentType);
            part.setBody(file.content);
            multi->append(part);
        }
        // The model is a plain form field without a file name and goes last. It is sent even when
        // there are no files, so the refused rows still post a form with one part.
        QHttpPart modelPart;
        modelPart.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"model\"");
        modelPart.setBody(model);
        multi->append(modelPart);
        QNetworkReply *reply = network.post(QNetworkRequest{QUrl(url(path))}, multi);
        // finish() deletes the reply, and the form goes with it, but not before the transfer that
        // reads from it has ended.
        multi->setParent(reply);
        return finish(reply);
    }

    Answer get(const QString &absolute) { return finish(network.get(QNetworkRequest{QUrl(absolute)})); }

    DevService service;
    QNetworkAccessManager network;
};

TEST_F(ChatEndpointsTest, ContentCheckPassesUntilSwitchedToRefuse)
{
    const QString path = QStringLiteral("io-im/api/messages/messageCheck");
    const Json params{{"userId", "u1"}, {"toUserId", "p3"}, {"content", "hello"}, {"msgType", 0}};

    Answer passed = postEnvelope(path, params);
    ASSERT_TRUE(passed.json.has_value());
    EXPECT_EQ((*passed.json)["status"], 10000);

    // The switch acts on the running service: the same parameters pass, are refused twice and pass
    // again without a restart.
    service.setMessageCheckRefused(true, QStringLiteral("内容不合规"));
    Answer refused = postEnvelope(path, params);
    ASSERT_TRUE(refused.json.has_value());
    EXPECT_EQ((*refused.json)["status"], 30004);
    EXPECT_EQ(service.decrypt(QString::fromStdString((*refused.json)["msg"].get<std::string>())),
              QStringLiteral("内容不合规"));

    // Switching to refuse without a text brings the default message, so the text given above does
    // not linger.
    service.setMessageCheckRefused(true);
    Answer defaultRefusal = postEnvelope(path, params);
    EXPECT_EQ(service.decrypt(QString::fromStdString((*defaultRefusal.json)["msg"].get<std::string>())),
              QStringLiteral("安全内容检查不合法"));

    service.setMessageCheckRefused(false);
    EXPECT_EQ((*postEnvelope(path, params).json)["status"], 10000);

    // Every check is recorded with what it carried.
    const auto recorded = service.requestsFor(path);
    // Two passes and two refusals make four, so refused checks are recorded too. newData equals
    // the plain parameters, which means that the record holds them deciphered.
    ASSERT_EQ(recorded.size(), 4);
    EXPECT_EQ(recorded.last().newData, params);
}

TEST_F(ChatEndpointsTest, UploadsKeepTheFilesAndServeThemAtTheAnsweredUrls)
{
    // The length is given because the data has a zero byte after the first 8; without it the array
    // would end there. The full count is 8 + 2 + 8 = 18.
    const QByteArray binary("\x89PNG\r\n\x1a\n\x00\x01 picture", 18);
    const struct {
        const char *name;
        const char *path;
        QList<FilePart> files;
        QByteArray model;
    } cases[] = {
        {"one file",
         "io-user/api/common/file/upload",
         {{"file", "voice.m4a", "recorded voice", "audio/mp4"}},
         "chat_voice"},
        {"a batch",
         "io-user/api/common/file/uploadBatch",
         {{"files", "a.png", binary, "image/png"}, {"files", "b.jpg", "second", "image/jpeg"}},
         "report"},
        // The URL carries none of the name's path characters.
        {"a hostile name",
         "io-user/api/common/file/upload",
         {{"file", "../../etc/pass wd", "x", "text/plain"}},
         "chat_file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The first file's field name decides which reply shape to expect: an array of URLs for
        // "files", a single string for "file". Each row therefore needs at least one file.
        const bool batch = c.files.first().field == QByteArray("files");
        const Answer answer = postForm(QString::fromLatin1(c.path), c.files, c.model);
        ASSERT_TRUE(answer.json.has_value()) << answer.body.toStdString();
        EXPECT_EQ((*answer.json)["status"], 10000);
        const Json &data = (*answer.json)["data"];
        QStringList urls;
        if (batch) {
            ASSERT_TRUE(data.is_array());
            for (const auto &u : data)
                urls.append(QString::fromStdString(u.get<std::string>()));
        } else {
            ASSERT_TRUE(data.is_string());
            urls.append(QString::fromStdString(data.get<std::string>()));
        }
        // Fatal, because the loop below pairs urls[i] with c.files[i]. A batch must answer its
        // URLs in the order in which the files were sent.
        ASSERT_EQ(urls.size(), c.files.size());
        for (int i = 0; i < urls.size(); ++i) {
            const QString &fileUrl = urls[i];
            EXPECT_TRUE(fileUrl.startsWith(service.baseUrl() + QStringLiteral("/dev-files/")))
                << fileUrl.toStdString();
            EXPECT_FALSE(fileUrl.contains(QStringLiteral(".."))) << fileUrl.toStdString();
            EXPECT_FALSE(fileUrl.contains(QLatin1Char(' '))) << fileUrl.toStdString();
            const auto stored = service.uploadedFile(fileUrl);
            ASSERT_TRUE(stored.has_value());
            // The stored name is the one that was sent, "../../etc/pass wd" included; just the URL
            // has to do without its path characters and spaces.
            EXPECT_EQ(stored->fileName, QString::fromUtf8(c.files[i].fileName));
            EXPECT_EQ(stored->model, QString::fromLatin1(c.model));
            const Answer served = get(fileUrl);
            EXPECT_EQ(served.httpStatus, 200);
            EXPECT_EQ(served.body, c.files[i].content);
            EXPECT_EQ(served.contentType, c.files[i].contentType);
        }
    }
    // One file, two in the batch and one with the odd name: 1 + 2 + 1 = 4.
    EXPECT_EQ(service.uploadedFileCount(), 4);
}

TEST_F(ChatEndpointsTest, UploadsWithoutTheirFilePartAreRefusedAndUnknownFilesAreNotFound)
{
    const struct {
        const char *name;
        const char *path;
        QList<FilePart> files;
    } cases[] = {
        {"no file", "io-user/api/common/file/upload", {}},
        {"file under the batch field",
         "io-user/api/common/file/upload",
         {{"files", "a.txt", "a", "text/plain"}}},
        {"two files",
         "io-user/api/common/file/upload",
         {{"file", "a.txt", "a", "text/plain"}, {"file", "b.txt", "b", "text/plain"}}},
        {"empty batch", "io-user/api/common/file/uploadBatch", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Answer answer = postForm(QString::fromLatin1(c.path), c.files, "chat_file");
        ASSERT_TRUE(answer.json.has_value());
        EXPECT_EQ((*answer.json)["status"], 10001);
        // Compared as it arrives, without the decrypt() that the content check's message needs.
        EXPECT_EQ((*answer.json)["msg"], "上传失败");
    }
    // Nothing is kept from a refused form, not even the first of two files, so the address tried
    // below was never handed out.
    EXPECT_EQ(service.uploadedFileCount(), 0);
    EXPECT_EQ(get(url(QStringLiteral("dev-files/1/a.txt"))).httpStatus, 404);
    EXPECT_FALSE(service.uploadedFile(url(QStringLiteral("dev-files/1/a.txt"))).has_value());
}

} // namespace chat_endpoints_test
