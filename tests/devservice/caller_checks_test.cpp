/*
 * Checks over HTTP that a development service takes a real-name check or an avatar upload only
 * from the user it concerns. The fixture registers two users and keeps the session token that each
 * registration returns. Every table row then picks a uid, a token and a target user; a helper
 * builds the request, signs it and reduces the reply to a status and a readable message. Accepted
 * rows answer 10000 and refused ones 10001 with the same message. The avatar rows also vary a
 * second token, sent in the form, which is matched against an environment setting or a default.
 */
#include <QHttpMultiPart>
#include <QHttpPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <gtest/gtest.h>

#include <vector>

#include "devservice/account_endpoints.h"
#include "devservice/avatar_endpoints.h"
#include "devservice/dev_service.h"
#include "tests/devservice/account_test_support.h"
#include "tests/support/scoped_env.h"

namespace caller_checks_test {

using namespace account_test;

// Changes to a user's own data are taken only from that user: the request's "uid" header with one of its
// tokens in "satoken".
class CallerChecksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The key is set before the service starts, and outcome() depends on it to decipher
        // messages. If the start fails, the fatal assertion ends SetUp and GoogleTest skips the
        // test body.
        dev.setPayloadKey(kKey);
        ASSERT_NE(dev.start(), 0);
        ann = AccountEndpoints::of(dev).addUser(QStringLiteral("u1"), QStringLiteral("13800000001"),
                                                QStringLiteral("pw-1"), QStringLiteral("Ann"));
        bob = AccountEndpoints::of(dev).addUser(QStringLiteral("u2"), QStringLiteral("13800000002"),
                                                QStringLiteral("pw-2"), QStringLiteral("Bob"));
    }

    struct As {
        QByteArray uid;
        QString token;
    };
    void sign(QNetworkRequest &request, const As &as)
    {
        // An empty value leaves its header out altogether, so the "no token" rows send a uid with
        // no satoken header rather than with a blank one.
        if (!as.uid.isEmpty())
            request.setRawHeader("uid", as.uid);
        if (!as.token.isEmpty())
            request.setRawHeader("satoken", as.token.toUtf8());
    }
    // The reply's status and its message (plain or enciphered).
    std::pair<std::int64_t, QString> outcome(const Answer &answer)
    {
        EXPECT_TRUE(answer.finished);
        // The expectation above is not fatal, so a reply without a JSON object still needs a
        // result. -1 matches neither 10000 nor 10001, so the caller's comparison fails as well.
        if (!answer.json || !answer.json->is_object())
            return {-1, QString()};
        return {json_util::integer(*answer.json, "status", -1),
                dev.decrypt(json_util::text(*answer.json, "msg"))};
    }

    std::pair<std::int64_t, QString> verifyName(const As &as, const QString &userId)
    {
        QNetworkRequest request{
            QUrl(dev.baseUrl() + QStringLiteral("/io-user/api/realNameAuthentication/verify"))};
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        sign(request, as);
        const Json body{
            {"userId", userId.toStdString()}, {"realName", "张三"}, {"idCard", "11010519491231002X"}};
        return outcome(finish(network.post(request, json_util::dumpUtf8(body))));
    }

    std::pair<std::int64_t, QString> uploadAvatar(const As &as, const QString &userUid, const QString &token)
    {
        auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        auto field = [multi](const char *name, const QString &value) {
            QHttpPart part;
            part.setHeader(QNetworkRequest::ContentDispositionHeader,
                           QStringLiteral("form-data; name=\"%1\"").arg(QLatin1String(name)));
            part.setBody(value.toUtf8());
            multi->append(part);
        };
        QHttpPart file;
        file.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"file\"; filename=\"a.jpg\""));
        file.setHeader(QNetworkRequest::ContentTypeHeader, "image/jpeg");
        file.setBody("jpeg-bytes");
        multi->append(file);
        field("user_uid", userUid);
        field("file_name", userUid + QStringLiteral("_x.jpg"));
        field("token", token);
        QNetworkRequest request{QUrl(dev.baseUrl() + QStringLiteral("/io-user/api/file/userAvatarUploader"))};
        sign(request, as);
        QNetworkReply *reply = network.post(request, multi);
        // The form must live until the request has been sent, so it is made on the heap and handed
        // to the reply, which deletes it as its child.
        multi->setParent(reply);
        return outcome(finish(reply));
    }

    // Members are destroyed in reverse order, so the network manager goes before the service it
    // talks to.
    DevService dev;
    QNetworkAccessManager network;
    QString ann;
    QString bob;
};

TEST_F(CallerChecksTest, TheRealNameCheckIsTheCallersOwn)
{
    struct Case {
        const char *name;
        As as;
        std::int64_t status;
        const char *msg;
    };
    // Row three pairs uid u1 with u2's token; row four is a valid session of u2 that names u1 in
    // the body. The first needs the token tied to the uid, the second needs the uid tied to the
    // body, so neither check can stand in for the other.
    const std::vector<Case> cases = {
        {"no token", {"u1", {}}, 10001, "无权操作"},
        {"a token that was never issued", {"u1", QStringLiteral("forged")}, 10001, "无权操作"},
        {"another user's token", {"u1", bob}, 10001, "无权操作"},
        {"another user, signed as themself", {"u2", bob}, 10001, "无权操作"},
        {"the user", {"u1", ann}, 10000, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto [status, msg] = verifyName(c.as, QStringLiteral("u1"));
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(msg, QString::fromUtf8(c.msg));
    }
}

TEST_F(CallerChecksTest, AnAvatarIsTakenFromItsUserWithTheConfiguredToken)
{
    struct Case {
        const char *name;
        As as;
        const char *userUid;
        const char *tokenSetting; // none: the build's default
        const char *tokenField;
        bool taken;
    };
    const std::vector<Case> cases = {
        {"no satoken", {"u1", {}}, "u1", nullptr, "token", false},
        {"another user's token", {"u1", bob}, "u1", nullptr, "token", false},
        {"another user's avatar", {"u2", bob}, "u1", nullptr, "token", false},
        {"another token field", {"u1", ann}, "u1", nullptr, "tokens", false},
        {"the user with the default token field", {"u1", ann}, "u1", nullptr, "token", true},
        {"a configured token field", {"u1", ann}, "u1", "av-9f", "av-9f", true},
        {"the default where another is configured", {"u1", ann}, "u1", "av-9f", "token", false},
    };
    qsizetype uploads = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The service is already running when the variable is set, so the configured rows hold
        // only if the setting is read after start. The optional is new on each pass, which ends a
        // setting's scope with its row.
        std::optional<ScopedEnv> setting;
        if (c.tokenSetting)
            setting.emplace("TELVI_AVATAR_UPLOAD_TOKEN", QByteArray(c.tokenSetting));
        const auto [status, msg] =
            uploadAvatar(c.as, QString::fromUtf8(c.userUid), QString::fromUtf8(c.tokenField));
        EXPECT_EQ(status, c.taken ? 10000 : 10001);
        if (!c.taken)
            EXPECT_EQ(msg, QStringLiteral("无权操作"));
        // The expected total runs on across the rows as 0, 0, 0, 0, 1, 2, 2, so a refused upload
        // that was stored all the same would show as one too many.
        uploads += c.taken ? 1 : 0;
        EXPECT_EQ(AvatarEndpoints::of(dev).uploads().size(), uploads);
    }
}

} // namespace caller_checks_test
