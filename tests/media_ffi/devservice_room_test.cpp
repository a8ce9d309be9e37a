/*
 * Runs the client's connect three times against one running dev service, with a new room object
 * for each token, and compares the error type and message with what the case expects. The joining
 * case also looks at the server's own room list and leaves again. The request counts and the
 * pipeline check at the end cover all the cases together, so they depend on the table above them.
 */
#include <gtest/gtest.h>

#if !defined(TELVI_NO_MEDIA_FFI) && defined(TELVI_DEVSERVICE_MEDIA)

#include <QStringList>

#include <functional>

#include "devservice/dev_service.h"
#include "devservice/live_endpoints.h"
#include "devservice/media/media_room_server.h"
#include "plugins/media_ffi/ffi_client.h"
#include "plugins/media_ffi/ffi_media_room.h"
#include "tests/support/foundations_task_runner.h"
#include "tests/support/wait_until.h"

// The real media client against the devservice's media room (its real engine): a token of the token route
// joins, a refused one fails as the client's "unauthorized" with the room's reason, and the single-connection
// path is never asked for.
namespace devservice_room_test {

namespace {

// Names the same person and room as the route token's case, so that a refusal can come only from
// the signature or the time window.
media_token::Grant grant(qint64 nbf, qint64 exp)
{
    media_token::Grant g;
    g.identity = QStringLiteral("u1");
    g.name = QStringLiteral("Ann");
    g.room = QStringLiteral("call-7");
    g.notBefore = nbf;
    g.expires = exp;
    return g;
}

} // namespace

TEST(DevserviceRoomTest, TheClientJoinsWithARouteTokenAndARefusedOneIsUnauthorized)
{
    QString error;
    FfiClient *client = FfiClient::load(QStringLiteral(MEDIA_FFI_DATA_DIR), &error);
    ASSERT_NE(client, nullptr) << error.toStdString();
    DevService dev;
    ASSERT_NE(dev.start(), 0);
    MediaRoomServer &server = MediaRoomServer::of(dev);
    LiveEndpoints &live = LiveEndpoints::of(dev);
    const qint64 now = live.now();

    struct Case {
        const char *what;
        QByteArray token;
        const char *refusal; // empty: joins
    };
    // Each refused token has one fault: the second has an open window but a fresh secret, the
    // third is signed by the service but ended 3600 before now.
    const QList<Case> cases = {
        {"route token",
         live.mediaToken(
             live.grantFor(QStringLiteral("u1"), QStringLiteral("Ann"), QStringLiteral("call-7"))),
         ""},
        {"wrong signature", media_token::sign(media_token::newSecret(), grant(now, now + 600)),
         "invalid token: signature mismatch"},
        {"expired", live.mediaToken(grant(now - 7200, now - 3600)), "invalid token: token is expired"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Wide enough for a loaded machine: the refusals come as answers, the join as the room's.
        MediaRoom::RoomOptions options;
        options.connectTimeoutMs = test_wait::kHeavyWorkBoundMs;
        FfiMediaRoom room(client, options);
        // Kept well below the 10000 allowed for the disconnect further down.
        room.setDisconnectWaitMs(2000);
        // Both stay empty unless connect throws; an empty type is what marks a join below.
        QString type, message;
        try {
            // Waits 10000 longer than the connect timeout, so the client's own timeout error can
            // arrive before the runner gives up.
            foundations_test::run(room.connect(dev.mediaEndpoint(), QString::fromLatin1(c.token)),
                                  test_wait::kHeavyWorkBoundMs + 10000);
        } catch (const MediaRoomError &e) {
            type = e.typeName();
            message = e.message();
        }
        if (*c.refusal == 0) {
            EXPECT_TRUE(type.isEmpty()) << message.toStdString();
            EXPECT_EQ(room.state(), MediaRoom::State::connected);
            ASSERT_TRUE(room.localParticipant().has_value());
            EXPECT_EQ(room.localParticipant()->identity, QStringLiteral("u1"));
            const Json rooms = server.rooms();
            ASSERT_EQ(rooms.size(), 1u);
            EXPECT_EQ(rooms[0].value("room", std::string()), "call-7");
            foundations_test::run(room.disconnect(), 10000);
            // The server may let the room go a little after the client's disconnect has finished,
            // hence the wait.
            EXPECT_TRUE(test_wait::until([&] { return server.roomCount() == 0; }));
        } else {
            EXPECT_EQ(type, QStringLiteral("unauthorized")) << message.toStdString();
            EXPECT_TRUE(message.contains(QString::fromLatin1(c.refusal))) << message.toStdString();
            // The token is a credential and must not end up in an error text.
            EXPECT_FALSE(message.contains(QString::fromLatin1(c.token)));
        }
    }
    EXPECT_TRUE(dev.requestsFor(QStringLiteral("livekit/rtc/v1")).isEmpty());
    // Three connects, two validations: one for each refused token, none for the join. Another
    // refused case raises this number.
    EXPECT_EQ(dev.requestsFor(QStringLiteral("livekit/rtc/validate")).size(), 2);
    server.stop();
    EXPECT_EQ(server.livePipelines(), 0);
}

} // namespace devservice_room_test

#endif
