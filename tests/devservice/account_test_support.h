#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "app/im/im_client_platform.h"
#include "app/im/protocol.h"
#include "devservice/account_endpoints.h"
#include "devservice/dev_service.h"
#include "tests/support/wait_until.h"

// Talks to a DevService's account side the way the client does: login requests in the "newData" envelope,
// IM login frames on a WebSocket, and the control routes as plain JSON.
namespace account_test {

inline const QByteArray kKey = "0a1b2c3d4e5f6a7b";

struct Answer {
    bool finished = false;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int httpStatus = 0;
    std::optional<Json> json;
};

// The envelope of a login reply, deciphered.
struct LoginOutcome {
    std::int64_t status = -1;
    QString msg;
    std::optional<Json> data;   // the deciphered data object
    std::optional<Json> authed; // data.authed_info read as JSON
};

inline Answer finish(QNetworkReply *reply)
{
    std::unique_ptr<QNetworkReply> owned(reply);
    Answer answer;
    answer.finished = test_wait::until([&] { return reply->isFinished(); }, 5000);
    answer.error = reply->error();
    answer.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.json = json_util::parse(reply->readAll());
    return answer;
}

inline QNetworkReply *postJson(QNetworkAccessManager &network, DevService &dev, const QString &path,
                               const Json &body)
{
    QNetworkRequest request{QUrl(dev.baseUrl() + QLatin1Char('/') + path)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    return network.post(request, json_util::dumpUtf8(body));
}

// The login request as the client sends it (only the keys the service reads matter here).
inline Json loginParams(const QString &type, const QString &phone, const QString &secret)
{
    Json p = Json::object();
    p["loginName"] = phone;
    p["clientVersion"] = "1";
    p["loginPsw"] = secret;
    p["deviceInfo"] = nullptr;
    p["osType"] = "2";
    p["deviceType"] = "pc";
    p["deviceID"] = nullptr;
    p["loginType"] = type;
    p["deviceCode"] = "8d0c6b1e-5a4f-4c1b-9d57-0e2f3a4b5c6d";
    p["invitCode"] = nullptr;
    return p;
}

inline QNetworkReply *startLogin(QNetworkAccessManager &network, DevService &dev, const Json &params)
{
    return postJson(network, dev, QLatin1String(AccountEndpoints::kLoginPath),
                    Json{{"newData", dev.encrypt(json_util::dump(params))}});
}

inline LoginOutcome outcomeOf(DevService &dev, const Answer &answer)
{
    LoginOutcome out;
    if (!answer.json || !answer.json->is_object())
        return out;
    const Json &body = *answer.json;
    out.status = json_util::integer(body, "status", -1);
    out.msg = dev.decrypt(json_util::text(body, "msg"));
    if (body.contains("data") && body["data"].is_string()) {
        out.data = json_util::parse(dev.decrypt(json_util::text(body, "data")));
        if (out.data && out.data->is_object() && (*out.data)["authed_info"].is_string())
            out.authed = json_util::parse(json_util::text(*out.data, "authed_info"));
    }
    return out;
}

inline LoginOutcome login(QNetworkAccessManager &network, DevService &dev, const QString &type,
                          const QString &phone, const QString &secret)
{
    return outcomeOf(dev, finish(startLogin(network, dev, loginParams(type, phone, secret))));
}

inline QString textOf(const std::optional<Json> &object, const char *key)
{
    return object ? json_util::text(*object, key) : QString();
}

// Sends one IM login frame from the desktop session of `sessionUid` and answers the login reply's code
// (none when no reply came).
inline std::optional<std::int64_t> imLoginCode(DevService &dev, const QString &sessionUid,
                                               const Json &loginInfo)
{
    QWebSocket socket;
    std::optional<Protocol> reply;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString &text) {
        if (auto frame = Protocol::decode(text); frame && frame->type == Protocol::kLoginReply)
            reply = frame;
    });
    socket.open(QUrl(dev.imEndpoint()));
    if (!test_wait::until([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000))
        return std::nullopt;
    socket.sendTextMessage(
        Protocol::login(ImClientPlatform::desktop.sessionIdFor(sessionUid), loginInfo).toText());
    if (!test_wait::until([&] { return reply.has_value(); }, 5000))
        return std::nullopt;
    socket.abort();
    const std::optional<Json> content = json_util::parse(reply->dataContent.value_or(QString()));
    if (!content || !content->is_object())
        return std::nullopt;
    return json_util::integer(*content, "code", -1);
}

// The login info the client's IM link sends for `uid` with `token`.
inline Json imLoginInfo(const QString &uid, const QString &token)
{
    return Json{{"loginUserId", ImClientPlatform::desktop.sessionIdFor(uid)},
                {"loginToken", token},
                {"firstLoginTime", 0}};
}

} // namespace account_test
