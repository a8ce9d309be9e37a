/*
 * Checks the scripted IM dev service on its own, over real WebSocket connections. Each test starts
 * an ImService, connects one or more bare clients and compares what either side recorded. Traffic
 * is delivered by the event loop, so nearly every step waits for a visible effect before the next
 * one relies on it.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWebSocket>

#include "devservice/im_service.h"
#include "tests/support/wait_until.h"

namespace im_dev_service_test {

namespace {

// A bare socket that keeps the texts it receives and notes when it is disconnected. The handlers
// capture this, so the object must stay where it was built.
struct RawClient {
    QWebSocket socket;
    QStringList texts;
    bool closed = false;

    explicit RawClient(const QString &url)
    {
        // Both handlers are connected before open(), so no early message or disconnect is missed.
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString &t) { texts << t; });
        QObject::connect(&socket, &QWebSocket::disconnected, [this] { closed = true; });
        socket.open(QUrl(url));
    }
    bool waitOpen()
    {
        return test_wait::until([&] { return socket.state() == QAbstractSocket::ConnectedState; });
    }
};

// The login details travel as JSON text inside the frame's dataContent. The id "pc_1" is also the
// sender, which is why the replies are expected to be addressed to it.
QString loginFrame(const QString &token)
{
    Json info = Json::object();
    info["loginUserId"] = "pc_1";
    info["loginToken"] = token;
    info["firstLoginTime"] = 0;
    return Protocol::login(QStringLiteral("pc_1"), info).toText();
}

} // namespace

TEST(ImDevService, AnswersLoginsAsScriptedAndRecordsEveryFrame)
{
    ImService service;
    ASSERT_NE(service.listen(), 0);
    // A queued reply goes out before the handler is asked: the first login, with token "any", gets
    // 1027, although the handler would answer it with code 1. The next two logins reach the
    // handler.
    service.queueLoginReplies({QStringLiteral(R"({"code":1027})")});
    service.setLoginHandler([](int, const Json &info) -> std::optional<QString> {
        return json_util::text(info, "loginToken") == QStringLiteral("good")
                   ? QStringLiteral(R"({"code":0,"firstLoginTime":7})")
                   : QStringLiteral(R"({"code":1})");
    });
    RawClient client(service.endpoint());
    ASSERT_TRUE(client.waitOpen());
    // All three are sent without waiting in between; the replies must come back in the order of
    // the logins.
    for (const char *token : {"any", "good", "bad"})
        client.socket.sendTextMessage(loginFrame(QString::fromLatin1(token)));
    ASSERT_TRUE(test_wait::until([&] { return client.texts.size() == 3; }));
    QStringList codes;
    for (const QString &text : client.texts) {
        auto frame = Protocol::decode(text);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->type, Protocol::kLoginReply);
        EXPECT_EQ(frame->to, QStringLiteral("pc_1"));
        codes << *frame->dataContent;
    }
    EXPECT_EQ(codes, (QStringList{QStringLiteral(R"({"code":1027})"),
                                  QStringLiteral(R"({"code":0,"firstLoginTime":7})"),
                                  QStringLiteral(R"({"code":1})")}));
    EXPECT_EQ(service.framesOfType(Protocol::kLogin).size(), 3);

    client.socket.sendTextMessage(QStringLiteral("garbage"));
    // The length is given because the data starts with a zero byte, which would otherwise end the
    // string at once.
    client.socket.sendBinaryMessage(QByteArray("\0\1", 2));
    ASSERT_TRUE(test_wait::until([&] { return service.frames().size() == 5; }));
    // What does not decode is still recorded, with an empty frame and its raw text. Indices 3 and
    // 4 follow the three logins.
    EXPECT_FALSE(service.frames()[3].frame);
    EXPECT_EQ(service.frames()[3].text, QStringLiteral("garbage"));
    EXPECT_TRUE(service.frames()[4].binary);
}

TEST(ImDevService, TracksAcknowledgementsOfFramesThatAskForThem)
{
    ImService service;
    ASSERT_NE(service.listen(), 0);
    RawClient client(service.endpoint());
    ASSERT_TRUE(client.waitOpen());
    // An open socket on the client side does not mean that the service has registered the
    // connection, and latestConnection() needs it registered.
    ASSERT_TRUE(test_wait::until([&] { return service.openConnections().size() == 1; }));
    const int id = service.latestConnection();
    // Frames "a" and "b" ask for an acknowledgement and "c" does not, so only the first two may be
    // listed as outstanding.
    ASSERT_TRUE(service.sendData(id, QStringLiteral("pc_1"), QStringLiteral("pc_2"), QStringLiteral("a"), 3,
                                 true, QStringLiteral("{}")));
    ASSERT_TRUE(service.sendData(id, QStringLiteral("pc_1"), QStringLiteral("pc_2"), QStringLiteral("b"), 3,
                                 true, QStringLiteral("{}")));
    ASSERT_TRUE(service.sendData(id, QStringLiteral("pc_1"), QStringLiteral("pc_2"), QStringLiteral("c"), 3,
                                 false, QStringLiteral("{}")));
    ASSERT_TRUE(test_wait::until([&] { return client.texts.size() == 3; }));
    EXPECT_EQ(service.unacknowledged(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    // A WebSocket keeps message order, so the second text is frame "b". Acknowledging it while "a"
    // is open shows that acknowledgements are matched by fp, not by order.
    Protocol received = *Protocol::decode(client.texts[1]);
    QSignalSpy acked(&service, &ImService::acknowledged);
    client.socket.sendTextMessage(Protocol::acknowledgementOf(received).toText());
    ASSERT_TRUE(acked.wait(5000));
    EXPECT_EQ(acked.first().first().toString(), QStringLiteral("b"));
    EXPECT_TRUE(service.isAcknowledged(QStringLiteral("b")));
    EXPECT_EQ(service.unacknowledged(), QStringList{QStringLiteral("a")});
}

TEST(ImDevService, ClosesAbortsAndStopsAcceptingUntilResumed)
{
    ImService service;
    // Kept to check that listening resumes on the same port, so that the old endpoint works again.
    const quint16 port = service.listen();
    ASSERT_NE(port, 0);

    RawClient clean(service.endpoint());
    ASSERT_TRUE(clean.waitOpen());
    ASSERT_TRUE(test_wait::until([&] { return service.openConnections().size() == 1; }));
    service.closeConnection(service.latestConnection());
    ASSERT_TRUE(test_wait::until([&] { return clean.closed; }));
    EXPECT_EQ(clean.socket.closeCode(), QWebSocketProtocol::CloseCodeNormal);
    EXPECT_EQ(clean.socket.closeReason(), QString::fromLatin1(ImService::kCloseReason));

    RawClient aborted(service.endpoint());
    ASSERT_TRUE(aborted.waitOpen());
    ASSERT_TRUE(test_wait::until([&] { return service.openConnections().size() == 1; }));
    service.abortConnection(service.latestConnection());
    ASSERT_TRUE(test_wait::until([&] { return aborted.closed; }));
    // No close handshake: the client never hears the service's reason.
    EXPECT_TRUE(aborted.socket.closeReason().isEmpty());

    service.stopListening();
    EXPECT_FALSE(service.isAccepting());
    RawClient refused(service.endpoint());
    // A refused connection may show up as a disconnect or as a socket error. UnknownSocketError is
    // the value before any error has been set.
    ASSERT_TRUE(test_wait::until(
        [&] { return refused.closed || refused.socket.error() != QAbstractSocket::UnknownSocketError; }));
    EXPECT_NE(refused.socket.state(), QAbstractSocket::ConnectedState);

    ASSERT_TRUE(service.resumeListening());
    EXPECT_EQ(service.port(), port);
    RawClient back(service.endpoint());
    ASSERT_TRUE(back.waitOpen());
    // Counts the clean, aborted and new connections, including those already closed; the refused
    // client never became one.
    EXPECT_EQ(service.connectionCount(), 3);
}

} // namespace im_dev_service_test
