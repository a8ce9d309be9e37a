// Two viewers in a live room whose streamer the devservice's media server plays with a test picture: both
// get the picture, one viewer's likes reach the other, and the streamer leaving ends the room for both.
#include <gtest/gtest.h>

#include "devservice/live_endpoints.h"
#include "devservice/media/media_room_server.h"
#include "tests/e2e/two_client_fixture.h"
#include "tests/support/e2e_client.h"
#include "tests/support/wait_until.h"

namespace live_room_two_client_test {

using namespace two_client;

const QString kA = QStringLiteral("la");
const QString kB = QStringLiteral("lb");
const QString kStreamer = QStringLiteral("lst");
const QString kCode = QStringLiteral("LIVE42");
const QString kNo = QStringLiteral("4242");

Json liveOf(const Json &state)
{
    return state.value("live", Json());
}

class LiveRoomTwoClientTest : public TwoClientTest {
protected:
    void SetUp() override
    {
        TwoClientTest::SetUp();
        MediaRoomServer::of(dev());
    }
    void TearDown() override
    {
        TwoClientTest::TearDown(); // the drivers end first
        MediaRoomServer::of(dev()).stop();
    }

    Json liveWhen(E2eClient &c, const std::function<bool(const Json &)> &holds, const char *what)
    {
        bool met = false;
        const Json s =
            c.stateWhen([&](const Json &state) { return holds(liveOf(state)); }, QString(), 20000, &met);
        EXPECT_TRUE(met) << what << "; last live state: " << liveOf(s).dump();
        return liveOf(s);
    }
};

TEST_F(LiveRoomTwoClientTest, BothViewersSeeTheStreamerShareLikesAndSeeTheEnd)
{
    // Signed in with a phone: live rooms are for users with an account, not visitors.
    E2eClient &a = client(kA, QStringLiteral("Ann"), {}, Json{{"phone", "13800004201"}});
    E2eClient &b = client(kB, QStringLiteral("Bob"), {}, Json{{"phone", "13800004202"}});
    const Json media = a.command(Json{{"cmd", "callMedia"}, {"toneHz", 440}}).value_or(Json::object());
    if (!media.value("available", false))
        GTEST_SKIP() << "the media client does not load here: "
                     << media.value("reason", std::string("no answer"));
    b.command(Json{{"cmd", "callMedia"}, {"toneHz", 550}});

    AccountEndpoints::of(dev()).addUser(kStreamer, QStringLiteral("13899990000"), QStringLiteral("pw"),
                                        QStringLiteral("主播"));
    QString error;
    ASSERT_TRUE(LiveEndpoints::of(dev()).addRoom(
        Json{{"liveRoomCode", kCode}, {"liveRoomNo", kNo}, {"streamer", kStreamer}, {"merId", 5}}, &error))
        << error.toStdString();
    MediaRoomServer::Scripted streamer;
    streamer.room = kCode;
    streamer.identity = kStreamer;
    streamer.name = QStringLiteral("主播");
    devservice::media::TestSource picture;
    picture.kind = devservice::media::TestSource::Kind::Picture;
    streamer.picture = picture;
    ASSERT_FALSE(MediaRoomServer::of(dev()).addScripted(streamer).has_value());

    const Json card{{"cmd", "liveRoomEnter"}, {"liveRoomCode", kCode}, {"liveRoomNo", kNo}, {"merId", 5}};
    const std::optional<Json> enteredA = a.command(card);
    ASSERT_TRUE(enteredA && enteredA->value("opened", false))
        << (enteredA ? enteredA->dump() : std::string());
    EXPECT_TRUE(enteredA->value("hasShop", false)) << "a card of a room with a shop";
    Json fromChat = card;
    fromChat["fromChat"] = true;
    const std::optional<Json> enteredB = b.command(fromChat);
    ASSERT_TRUE(enteredB && enteredB->value("opened", false))
        << (enteredB ? enteredB->dump() : std::string());
    EXPECT_FALSE(enteredB->value("hasShop", true)) << "a chat card never opens the shop";

    const std::string streamerId = kStreamer.toStdString();
    liveWhen(
        a, [&](const Json &l) { return l.value("video", Json()) == Json(streamerId); },
        "A sees the streamer");
    const Json before = liveWhen(
        b, [&](const Json &l) { return l.value("video", Json()) == Json(streamerId); },
        "B sees the streamer");
    const std::int64_t likes = before.value("likes", std::int64_t(0));

    ASSERT_TRUE(a.command(Json{{"cmd", "liveRoomLikes"}, {"count", 3}}).value_or(Json()).value("ok", false));
    liveWhen(
        b, [&](const Json &l) { return l.value("likes", std::int64_t(0)) == likes + 3; },
        "A's likes reach B");

    ASSERT_FALSE(MediaRoomServer::of(dev()).removeScripted(kCode, kStreamer).has_value());
    for (E2eClient *c : {&a, &b}) {
        bool met = false;
        const Json s = c->stateWhen(
            [](const Json &state) {
                return state.value("live", Json()).is_null() && state.value("liveEnded", false);
            },
            QString(), 20000, &met);
        EXPECT_TRUE(met) << "the room page gives way to the end page; last: "
                         << s.value("live", Json()).dump();
    }
}

} // namespace live_room_two_client_test
