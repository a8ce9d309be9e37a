/*
 * Drives the development service through real sockets and checks both what comes back and what the
 * service recorded. Most tests script a reply, write raw HTTP bytes with exchange, then read the
 * recorded requests; others use a WebSocket client, look at a built reply directly, or start the
 * built program. The fixture gives each test a fresh service with a fixed payload key, so scripts
 * and recordings do not carry over from one test to the next. Waits have a time limit, and a reply
 * that is late or cut short surfaces as a failed expectation.
 */
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

#include <gtest/gtest.h>

#include "app/utils/aes_util.h"
#include "devservice/dev_service.h"
#include "devservice/im_service.h"
#include "tests/support/wait_until.h"

namespace dev_service_test {

namespace {

// Sends raw bytes on one connection and collects everything that comes back until `done` holds.
QByteArray exchange(quint16 port, const QByteArray &raw, const std::function<bool(const QByteArray &)> &done)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    QByteArray received;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
    // Without a connection the result is empty, which the callers' checks on the reply then
    // reject.
    if (!test_wait::until([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000))
        return {};
    socket.write(raw);
    // A reply that never completes is returned as far as it came; the caller's assertions then fail on it.
    (void)test_wait::until(
        [&] { return done(received) || socket.state() == QAbstractSocket::UnconnectedState; }, 5000);
    // The other side may close right after its last bytes, so anything still buffered is picked up
    // here.
    received += socket.readAll();
    return received;
}

int countOf(const QByteArray &haystack, const QByteArray &needle)
{
    int n = 0;
    // The search resumes one byte after each hit, so overlapping matches count too: "aa" occurs
    // twice in "aaa".
    for (qsizetype at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + 1))
        ++n;
    return n;
}

// Shared by both sides: the service is given this key, and the tests encipher requests and
// decipher replies with it themselves.
const QByteArray kKey = "0a1b2c3d4e5f6a7b";

} // namespace

class DevServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The key is in place before the port opens, so no request can arrive ahead of it.
        service.setPayloadKey(kKey);
        ASSERT_NE(service.start(), 0);
    }
    DevService service;
};

TEST_F(DevServiceTest, ListensOnLoopbackWithAnEphemeralPort)
{
    EXPECT_NE(service.port(), 0);
    EXPECT_EQ(service.baseUrl(), QStringLiteral("http://127.0.0.1:%1").arg(service.port()));
    EXPECT_EQ(service.imEndpoint(), QStringLiteral("ws://127.0.0.1:%1/websocket").arg(service.port()));
    // Both services run at the same time, so the second can only start if the port is not a fixed
    // one.
    DevService second;
    ASSERT_NE(second.start(), 0);
    EXPECT_NE(second.port(), service.port());
}

// Two requests are written in one go on one connection. The replies must come back in the order of
// the requests, and both requests must be recorded with their details intact.
TEST_F(DevServiceTest, RecordsEnvelopeBodiesAndRepliesInOrderOnOneConnection)
{
    // The key z comes before a on purpose: a parser that sorted its keys would give
    // {"a":...,"z":1} and fail the comparison of params further down.
    const QString cipher = AesUtil::encryptWithKey(QStringLiteral("{\"z\":1,\"a\":\"中\"}"), kKey);
    const QByteArray body = "{\"newData\":\"" + cipher.toLatin1() + "\"}";
    service.queueReply(QStringLiteral("x/first"), DevService::plainReply(10000, "one", QString()));
    service.setReply(QStringLiteral("x/second"), DevService::textReply("plain", "text/plain", 201));
    // The first request gives its length, the second is chunked: a chunk of 4 bytes, {"a", and one
    // of 3, :1}, join to {"a":1}, and the chunk of size 0 ends the body. X-B stands before X-A so
    // that sorted header names would be noticed.
    const QByteArray raw =
        "POST /x/first?q=1 HTTP/1.1\r\nHost: a\r\nContent-Type: application/json\r\nX-B: 2\r\nX-A: 1\r\n"
        "Content-Length: " +
        QByteArray::number(body.size()) + "\r\n\r\n" + body +
        "GET /x/second HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: "
        "chunked\r\n\r\n4\r\n{\"a\"\r\n3\r\n:1}\r\n0\r\n\r\n";
    // The word plain belongs to the second reply, in its Content-Type as well as its body, so the
    // wait lasts until that reply has begun to arrive.
    const QByteArray reply =
        exchange(service.port(), raw, [](const QByteArray &r) { return r.contains("plain"); });
    EXPECT_EQ(countOf(reply, "HTTP/1.1 "), 2);
    EXPECT_TRUE(reply.startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_TRUE(reply.contains("HTTP/1.1 201 Created\r\nContent-Type: text/plain"));
    EXPECT_LT(reply.indexOf("\"one\""), reply.indexOf("plain"));

    ASSERT_EQ(service.requests().size(), 2);
    const auto &first = service.requests()[0];
    EXPECT_EQ(first.method, "POST");
    // The path is recorded without its leading slash and its query, the same form that queueReply
    // and setReply take.
    EXPECT_EQ(first.path, QStringLiteral("x/first"));
    EXPECT_EQ(first.query.queryItemValue(QStringLiteral("q")), QStringLiteral("1"));
    EXPECT_EQ(first.newDataPlain, QStringLiteral("{\"z\":1,\"a\":\"中\"}"));
    EXPECT_EQ(json_util::dump(first.params()), QStringLiteral("{\"z\":1,\"a\":\"中\"}"));
    // Names are recorded in lower case and in the order they were sent.
    EXPECT_EQ(first.headerNames(),
              (QList<QByteArray>{"host", "content-type", "x-b", "x-a", "content-length"}));
    const auto &second = service.requests()[1];
    EXPECT_EQ(second.method, "GET");
    EXPECT_EQ(second.body, "{\"a\":1}");
    ASSERT_TRUE(second.json);
    EXPECT_EQ((*second.json)["a"], 1);
}

// Sets all three kinds of reply on one path and peels them off. The first request takes the queued
// 3, which is then used up; the second has h and gets 2 from the handler; the third has no h, so
// the handler declines and the fixed 1 answers.
TEST_F(DevServiceTest, QueuedRepliesComeBeforeHandlersAndFixedReplies)
{
    const QString path = QStringLiteral("p");
    service.setReply(path, DevService::plainReply(1, nullptr, QString()));
    service.setHandler(path, [](const DevService::Request &r) -> std::optional<DevService::Reply> {
        if (r.query.hasQueryItem(QStringLiteral("h")))
            return DevService::plainReply(2, nullptr, QString());
        return std::nullopt;
    });
    service.queueReply(path, DevService::plainReply(3, nullptr, QString()));
    auto statusOf = [&](const QByteArray &target) {
        const QByteArray reply =
            exchange(service.port(), "GET " + target + " HTTP/1.1\r\nConnection: close\r\n\r\n",
                     [](const QByteArray &r) { return r.endsWith("}"); });
        const auto body = json_util::parse(reply.mid(reply.indexOf("\r\n\r\n") + 4));
        // The fallback of -1 differs from the three scripted statuses, so an unreadable reply
        // cannot pass for one of them.
        return body ? json_util::integer(*body, "status", -1) : -1;
    };
    EXPECT_EQ(statusOf("/p?h=1"), 3);
    EXPECT_EQ(statusOf("/p?h=1"), 2);
    EXPECT_EQ(statusOf("/p"), 1);
    const QByteArray missing = exchange(service.port(), "GET /nowhere HTTP/1.1\r\nConnection: close\r\n\r\n",
                                        [](const QByteArray &r) { return r.endsWith("}"); });
    EXPECT_TRUE(missing.startsWith("HTTP/1.1 404 "));
}

TEST_F(DevServiceTest, ParsesMultipartBodies)
{
    // The line break in front of a boundary belongs to the boundary, so the file's content is
    // exactly the two bytes 01 and 02.
    const QByteArray body = "--BOUND\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.jpg\"\r\n"
                            "Content-Type: image/jpeg\r\n\r\n\x01\x02\r\n--BOUND\r\n"
                            "Content-Disposition: form-data; name=\"user_uid\"\r\n\r\nu1\r\n--BOUND--\r\n";
    // Nothing is scripted for this path and the reply is ignored; waiting for it makes sure the
    // request has been taken in before it is examined.
    exchange(service.port(),
             "POST /up HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=BOUND\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body,
             [](const QByteArray &r) { return r.endsWith("}"); });
    ASSERT_EQ(service.requests().size(), 1);
    const auto &request = service.requests()[0];
    ASSERT_EQ(request.parts.size(), 2);
    EXPECT_EQ(request.parts[0].fileName, QStringLiteral("a.jpg"));
    EXPECT_EQ(request.parts[0].content, QByteArray("\x01\x02"));
    EXPECT_EQ(request.field(QStringLiteral("user_uid")), QStringLiteral("u1"));
}

TEST_F(DevServiceTest, HeldRepliesGoOutOnRelease)
{
    DevService::Reply reply = DevService::plainReply(10000, nullptr, QString());
    reply.hold = true;
    service.queueReply(QStringLiteral("slow"), reply);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, service.port());
    ASSERT_TRUE(test_wait::until([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000));
    socket.write("GET /slow HTTP/1.1\r\n\r\n");
    // Once the reply counts as held, the request has been handled, so finding no bytes afterwards
    // means the reply was withheld and not just slow.
    ASSERT_TRUE(test_wait::until([&] { return service.heldCount() == 1; }, 5000));
    EXPECT_EQ(socket.bytesAvailable(), 0);
    service.releaseHeld();
    ASSERT_TRUE(test_wait::until([&] { return socket.bytesAvailable() > 0; }, 5000));
    EXPECT_TRUE(socket.readAll().startsWith("HTTP/1.1 200 OK"));
}

TEST_F(DevServiceTest, EnvelopeRepliesAreEncipheredWithTheSharedKey)
{
    const DevService::Reply reply =
        service.envelopeReply(10000, Json{{"b", 1}, {"a", 2}}, QStringLiteral("好"));
    const auto body = json_util::parse(reply.body);
    ASSERT_TRUE(body);
    // Data and msg are enciphered separately, data as the text of the JSON with its key order
    // kept; status stays readable.
    EXPECT_EQ(AesUtil::decryptWithKey(QString::fromStdString((*body)["data"].get<std::string>()), kKey),
              QStringLiteral("{\"b\":1,\"a\":2}"));
    EXPECT_EQ(AesUtil::decryptWithKey(QString::fromStdString((*body)["msg"].get<std::string>()), kKey),
              QStringLiteral("好"));
    // These 18 characters show that status comes first and data follows it.
    EXPECT_EQ(json_util::dump(*body).left(18), QStringLiteral("{\"status\":10000,\"d"));
}

TEST_F(DevServiceTest, HandsWebSocketUpgradesToTheImSide)
{
    // The spy has to exist before the client opens, or the signal could be missed.
    QSignalSpy connected(&service.im(), &ImService::clientConnected);
    QWebSocket client;
    client.open(QUrl(service.imEndpoint()));
    ASSERT_TRUE(test_wait::until([&] { return client.state() == QAbstractSocket::ConnectedState; }, 5000));
    ASSERT_TRUE(test_wait::until([&] { return connected.count() == 1; }, 5000));
    client.sendTextMessage(QStringLiteral("not a frame"));
    ASSERT_TRUE(test_wait::until([&] { return !service.im().frames().isEmpty(); }, 5000));
    EXPECT_EQ(service.im().frames().first().text, QStringLiteral("not a frame"));
    // The upgrade request itself is not listed among the HTTP requests.
    EXPECT_TRUE(service.requests().isEmpty());
    client.close();
}

// Three updates go in under the names the requests use, and the record comes back under its own:
// nickName becomes nickname, whats_up becomes whatsUp, and the number 2 sent as status becomes the
// text "2" in addMethodQr.
TEST_F(DevServiceTest, BuiltInProfileEndpointsKeepTheUserRecord)
{
    service.setUserRecord(QStringLiteral("u1"), Json{{"user_uid", "u1"}, {"nickname", "A"}});
    auto post = [&](const char *path, const Json &params) {
        const QByteArray body =
            json_util::dumpUtf8(Json{{"newData", AesUtil::encryptWithKey(json_util::dump(params), kKey)}});
        return exchange(service.port(),
                        QByteArray("POST /") + path +
                            " HTTP/1.1\r\nContent-Type: application/json\r\nConnection: close\r\n"
                            "Content-Length: " +
                            QByteArray::number(body.size()) + "\r\n\r\n" + body,
                        [](const QByteArray &r) { return r.endsWith("}"); });
    };
    post("io-user/api/user/userUpdate", Json{{"uid", "u1"}, {"nickName", "B"}, {"sex", nullptr}});
    post("io-user/api/user/userUpdatePersonalSignature", Json{{"uid", "u1"}, {"whats_up", "hi"}});
    post("io-user/api/user/updateAddMethodQr", Json{{"userId", "u1"}, {"status", 2}});
    const QByteArray reply = post("io-im/api/friends/getFriendsInfo",
                                  Json{{"use_mail", "1"}, {"friend_uid", "u1"}, {"my_uid", "u1"}});
    const auto body = json_util::parse(reply.mid(reply.indexOf("\r\n\r\n") + 4));
    ASSERT_TRUE(body);
    EXPECT_EQ((*body)["status"], 10000);
    const auto record = json_util::parse(
        AesUtil::decryptWithKey(QString::fromStdString((*body)["data"].get<std::string>()), kKey));
    ASSERT_TRUE(record);
    EXPECT_EQ((*record)["nickname"], "B");
    EXPECT_EQ((*record)["whatsUp"], "hi");
    EXPECT_EQ((*record)["addMethodQr"], "2");
    // The first update sent sex as null, which must leave the record without the key instead of
    // storing a null.
    EXPECT_FALSE(record->contains("user_sex"));
}

TEST(DevServiceProgram, WritesTheBoundPortToThePortFile)
{
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/devservice");
    ASSERT_TRUE(QFile::exists(program)) << program.toStdString();
    QTemporaryDir dir;
    const QString portFile = dir.filePath(QStringLiteral("port"));
    QProcess process;
    process.start(program,
                  {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--port-file"), portFile});
    // The program picks its port itself, so a non-empty file is the sign that it can be reached.
    ASSERT_TRUE(test_wait::until([&] { return QFile(portFile).size() > 0; },
                                  test_wait::kProcessStartBoundMs));
    QFile file(portFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    bool ok = false;
    const quint16 port = quint16(file.readAll().trimmed().toUInt(&ok));
    ASSERT_TRUE(ok);
    // Any HTTP answer proves that the port in the file is the one being served; an unknown path
    // gives a 404.
    const QByteArray reply = exchange(port, "GET /anything HTTP/1.1\r\nConnection: close\r\n\r\n",
                                      [](const QByteArray &r) { return r.endsWith("}"); });
    EXPECT_TRUE(reply.startsWith("HTTP/1.1 404 "));
    process.kill();
    EXPECT_TRUE(test_wait::until([&] { return process.state() == QProcess::NotRunning; }, 5000));
}

} // namespace dev_service_test
