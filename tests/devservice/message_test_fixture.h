#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

#include "app/im/im_client_platform.h"
#include "app/im/protocol.h"
#include "devservice/dev_service.h"
#include "devservice/group_endpoints.h"
#include "devservice/im_service.h"
#include "devservice/message_endpoints.h"
#include "tests/support/im_test_client.h"
#include "tests/support/wait_until.h"

// A devservice with the messaging side, IM sessions made with ImTestClient, and HTTP helpers for the
// message endpoints (plain and enveloped bodies, GET with a query). The message clock is the test's.
class MessageServiceTest : public ::testing::Test {
protected:
    struct Answer {
        int httpStatus = 0;
        std::optional<Json> json;

        std::int64_t status() const { return json ? json_util::integer(*json, "status", -1) : -1; }
        QString msg() const { return json ? json_util::text(*json, "msg") : QString(); }
        Json data() const { return json && json->contains("data") ? (*json)["data"] : Json(); }
    };

    void SetUp() override
    {
        service.setPayloadKey("0a1b2c3d4e5f6a7b");
        ASSERT_NE(service.start(), 0);
        messages().setClock([this] { return clockMs; });
    }

    MessageEndpoints &messages() { return MessageEndpoints::of(service); }
    GroupEndpoints &groups() { return GroupEndpoints::of(service); }

    static QString sessionOf(const QString &uid) { return ImClientPlatform::desktop.sessionIdFor(uid); }
    static QString newFp() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

    std::shared_ptr<ImTestClient> login(const QString &uid) { return ImTestClient::login(service, uid); }

    // A chat body in the client's key order.
    static Json body(const QString &f, const QString &t, const QString &m, int cy = 0, int ty = 0,
                     const QString &parentFp = QString())
    {
        Json b = Json::object();
        b["f"] = f;
        b["t"] = t;
        b["m"] = m;
        b["m2"] = "";
        b["m3"] = "2";
        b["cy"] = cy;
        b["ty"] = ty;
        b["nickName"] = QStringLiteral("nick-") + f;
        b["parentFp"] = parentFp;
        b["airbubblesType"] = -1;
        return b;
    }

    // Sends a data frame from the client's session and waits until the service has read it.
    void send(ImTestClient &client, const QString &to, std::int64_t typeu, const QString &content,
              const QString &fp)
    {
        const qsizetype before = service.im().frames().size();
        client.socket->sendTextMessage(
            Protocol::data(to, sessionOf(client.uid), fp, typeu, content).toText());
        ASSERT_TRUE(test_wait::until([&] { return service.im().frames().size() > before; },
                                      test_wait::kHeavyWorkBoundMs));
    }
    QString sendChat(ImTestClient &client, const QString &to, const QString &text,
                     const QString &fp = QString())
    {
        const QString id = fp.isEmpty() ? newFp() : fp;
        send(client, to, MessageEndpoints::kChat, json_util::dump(body(client.uid, to, text)), id);
        return id;
    }
    QString sendGroupChat(ImTestClient &client, const QString &gid, const QString &text)
    {
        const QString id = newFp();
        send(client, QStringLiteral("0"), MessageEndpoints::kGroupChatOut,
             json_util::dump(body(client.uid, gid, text, 2)), id);
        return id;
    }

    // Waits until `client` holds `count` data frames of `typeu`.
    static bool waitFrames(const ImTestClient &client, std::int64_t typeu, qsizetype count)
    {
        return test_wait::until([&] { return client.dataFrames(typeu).size() >= count; },
                                test_wait::kHeavyWorkBoundMs);
    }

    QString url(const QString &path) const { return service.baseUrl() + QLatin1Char('/') + path; }

    Answer finish(QNetworkReply *reply)
    {
        std::unique_ptr<QNetworkReply> owned(reply);
        EXPECT_TRUE(test_wait::until([&] { return reply->isFinished(); }, test_wait::kHeavyWorkBoundMs));
        Answer answer;
        answer.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.json = json_util::parse(reply->readAll());
        return answer;
    }
    Answer get(const QString &path, const QUrlQuery &query = QUrlQuery())
    {
        QUrl target(url(path));
        target.setQuery(query);
        return finish(network.get(QNetworkRequest(target)));
    }
    Answer postPlain(const QString &path, const Json &params)
    {
        QNetworkRequest request{QUrl(url(path))};
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        return finish(network.post(request, json_util::dumpUtf8(params)));
    }
    Answer postEnvelope(const QString &path, const Json &params)
    {
        return postPlain(path, Json{{"newData", service.encrypt(json_util::dump(params))}});
    }

    // The history page as the client asks for it (a GET with texts in the query).
    Answer getPage(const QString &loginId, const QString &fromId, int chatType, const QString &fp,
                   int queryStatus, int pageSize = 20)
    {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("pageNum"), QStringLiteral("1"));
        q.addQueryItem(QStringLiteral("pageSize"), QString::number(pageSize));
        q.addQueryItem(QStringLiteral("chatType"), QString::number(chatType));
        q.addQueryItem(QStringLiteral("fromId"), fromId);
        q.addQueryItem(QStringLiteral("loginId"), loginId);
        q.addQueryItem(QStringLiteral("fingerPrintOfProtocal"), fp);
        q.addQueryItem(QStringLiteral("queryStatus"), QString::number(queryStatus));
        return get(QStringLiteral("io-im/api/cloudMessages/getPage"), q);
    }
    // The fingerprints of a page, in its order.
    static QStringList fpsOf(const Json &page)
    {
        QStringList out;
        if (page.is_object() && page.contains("records") && page["records"].is_array()) {
            for (const Json &r : page["records"])
                out.append(json_util::text(r, "fingerPrintOfProtocal"));
        }
        return out;
    }

    qint64 clockMs = 1'700'000'000'000;
    DevService service;
    QNetworkAccessManager network;
};
