#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "app/im/im_client_platform.h"
#include "app/im/protocol.h"
#include "devservice/account_endpoints.h"
#include "devservice/dev_service.h"
#include "tests/support/wait_until.h"

// A bare IM connection to a DevService, logged in as one user, keeping every frame the service sends it.
// Several of them stand for several signed-in clients within one test process.
struct ImTestClient {
    QString uid;
    std::unique_ptr<QWebSocket> socket = std::make_unique<QWebSocket>();
    QList<Protocol> received;

    QList<Protocol> dataFrames(std::int64_t typeu) const
    {
        QList<Protocol> out;
        for (const Protocol &p : received) {
            if (p.type == Protocol::kData && p.typeu == typeu)
                out.append(p);
        }
        return out;
    }

    // Connects to `service` and logs in as `uid` with the desktop session id; waits for the login reply. A
    // user with an account at the service logs in with a token of its own (the service checks it); others
    // with none.
    static std::shared_ptr<ImTestClient> login(DevService &service, const QString &uid)
    {
        auto client = std::make_shared<ImTestClient>();
        client->uid = uid;
        QWebSocket *socket = client->socket.get();
        ImTestClient *raw = client.get();
        QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [raw](const QString &text) {
            if (auto frame = Protocol::decode(text))
                raw->received.append(*frame);
        });
        socket->open(QUrl(service.imEndpoint()));
        EXPECT_TRUE(
            test_wait::until([&] { return socket->state() == QAbstractSocket::ConnectedState; }, 5000));
        Json info{{"loginUserId", uid}};
        AccountEndpoints &accounts = AccountEndpoints::of(service);
        if (accounts.hasAccount(uid))
            info["loginToken"] = accounts.issueToken(uid);
        const Protocol frame = Protocol::login(ImClientPlatform::desktop.sessionIdFor(uid), info);
        socket->sendTextMessage(frame.toText());
        EXPECT_TRUE(test_wait::until(
            [&] {
                return std::any_of(raw->received.cbegin(), raw->received.cend(),
                                   [](const Protocol &p) { return p.type == Protocol::kLoginReply; });
            },
            5000));
        return client;
    }
};
