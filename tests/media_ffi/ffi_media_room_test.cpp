#include <gtest/gtest.h>

#ifndef TELVI_NO_MEDIA_FFI

#include <QElapsedTimer>
#include <QStringList>

#include <functional>

#include "plugins/media_ffi/ffi_client.h"
#include "plugins/media_ffi/ffi_media_room.h"
#include "tests/support/foundations_task_runner.h"
#include "tests/support/media_room_recorder.h"
#include "tests/support/refused_port.h"
#include "tests/support/scripted_tcp_server.h"

// The adapter against the real media client binary, with the media server played by a scripted loopback
// server that refuses the join in the ways a server does.
namespace ffi_media_room_test {

constexpr char kToken[] = "tok-7f3a9c51-secret";

QStringList g_logLines;
void captureLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_logLines.append(message);
}

QByteArray answer(const char *status, const QByteArray &body)
{
    return QByteArray("HTTP/1.1 ") + status +
           "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

struct JoinCase {
    const char *name;
    // Scripts the server; an empty port means a refused one.
    std::function<void(ScriptedTcpServer &)> script;
    const char *expectedType;
    const char *expectedText;  // part of the error's message
    QStringList expectedPaths; // the request paths, in order; not checked when empty
};

const JoinCase kJoinCases[] = {
    {"refused port", nullptr, "transport", "Connection refused", {}},
    {"401 everywhere",
     [](ScriptedTcpServer &server) {
         server.script(ScriptedTcpServer::Action::sendRaw, answer("401 Unauthorized", "invalid token"));
     },
     "unauthorized",
     "invalid token",
     {}},
    {"404 on the new path, then 401",
     [](ScriptedTcpServer &server) {
         server.scriptFor("/rtc/v1", ScriptedTcpServer::Action::sendRaw,
                          answer("404 Not Found", "not found"));
         server.script(ScriptedTcpServer::Action::sendRaw, answer("401 Unauthorized", "invalid token"));
     },
     "unauthorized",
     "invalid token",
     {"/livekit/rtc/v1", "/livekit/rtc", "/livekit/rtc/validate"}},
};

QString pathOf(const QByteArray &head)
{
    const QList<QByteArray> parts = head.left(head.indexOf("\r\n")).split(' ');
    return parts.size() > 1 ? QString::fromLatin1(parts[1].left(
                                  parts[1].indexOf('?') < 0 ? parts[1].size() : parts[1].indexOf('?')))
                            : QString();
}

class FfiMediaRoomTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        client = FfiClient::load(QStringLiteral(MEDIA_FFI_DATA_DIR), &error);
        ASSERT_NE(client, nullptr) << error.toStdString();
        g_logLines.clear();
        m_previous = qInstallMessageHandler(captureLog);
    }
    void TearDown() override { qInstallMessageHandler(m_previous); }

    FfiClient *client = nullptr;

private:
    QtMessageHandler m_previous = nullptr;
};

TEST_F(FfiMediaRoomTest, AFailedJoinGivesItsTypeLeaksNothingAndNeverShowsTheToken)
{
    for (const JoinCase &row : kJoinCases) {
        SCOPED_TRACE(row.name);
        RefusedPort refused;
        ScriptedTcpServer server;
        QString url;
        if (row.script) {
            ASSERT_NE(server.start(), 0);
            row.script(server);
            url = QStringLiteral("ws://127.0.0.1:%1/livekit").arg(server.port());
        } else {
            ASSERT_NE(refused.port(), 0);
            url = QStringLiteral("ws://127.0.0.1:%1/livekit").arg(refused.port());
        }
        FfiMediaRoom room(client, {});
        QElapsedTimer clock;
        clock.start();
        QString type, message;
        try {
            foundations_test::run(room.connect(url, QString::fromLatin1(kToken)), 15000);
        } catch (const MediaRoomError &error) {
            type = error.typeName();
            message = error.message();
        }
        EXPECT_EQ(type, QString::fromLatin1(row.expectedType)) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromLatin1(row.expectedText))) << message.toStdString();
        if (!row.script)
            EXPECT_LT(clock.elapsed(), 3000);
        if (!row.expectedPaths.isEmpty()) {
            QStringList paths;
            for (const QByteArray &head : server.requestHeads())
                paths.append(pathOf(head));
            EXPECT_EQ(paths, row.expectedPaths);
        }
        for (const QByteArray &head : server.requestHeads()) {
            EXPECT_TRUE(head.toLower().contains(QByteArray("authorization: bearer ") + kToken))
                << head.constData();
            EXPECT_FALSE(head.left(head.indexOf("\r\n")).contains(kToken)) << head.constData();
        }
        EXPECT_FALSE(message.contains(QString::fromLatin1(kToken)));

        foundations_test::run(room.disconnect());
        foundations_test::run(room.disconnect());
        MediaRoomRecorder recorder(room);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_TRUE(recorder.lines().isEmpty()) << recorder.lines().join(u'|').toStdString();
        EXPECT_EQ(room.state(), MediaRoom::State::disconnected);
        EXPECT_EQ(client->openHandles(), 0);
    }
    // The client's warnings about the failed joins reached the debug log, cut.
    EXPECT_FALSE(g_logLines.filter(QStringLiteral("media client:")).isEmpty());
    for (const QString &line : std::as_const(g_logLines))
        EXPECT_FALSE(line.contains(QString::fromLatin1(kToken))) << line.toStdString();
}

TEST(FfiClientRedaction, BearerTokensAndTokenParametersAreCut)
{
    struct Case {
        const char *in, *out;
    };
    const Case cases[] = {
        {"authorization: Bearer abc.def-123", "authorization: Bearer …"},
        {"GET /rtc?access_token=abc&x=1", "GET /rtc?access_token=…&x=1"},
        {"bearer  xyz, then", "bearer …, then"},
        {"no secret here", "no secret here"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FfiClient::redacted(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
}

TEST(FfiMediaRoomErrors, TheBinarysMessagesMapToErrorTypes)
{
    struct Case {
        const char *message, *type;
    };
    const Case cases[] = {
        {"engine: signal failure: transport connection error: IO error: Connection refused (os error 111)",
         "transport"},
        {"engine: signal failure: client error: 401 Unauthorized - invalid token", "unauthorized"},
        {"engine: signal failure: timeout", "timeout"},
        {"engine: signal failure: room is full", "signal"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FfiMediaRoom::errorTypeOf(QString::fromLatin1(c.message)), QString::fromLatin1(c.type))
            << c.message;
}

} // namespace ffi_media_room_test

#endif
