// Two viewers in a live room whose streamer the devservice's media server plays with a test picture: both
// get the picture, one viewer's likes reach the other, and the streamer leaving ends the room for both; on
// the screen, one viewer's chat line reaches the other, the admin's ban from a chat line closes the other's
// pill, and quick taps become one report of the hearts.
#include <gtest/gtest.h>

#include "devservice/live_endpoints.h"
#include "tests/e2e/media_two_client_fixture.h"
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

const QString kLikePath = QStringLiteral("io-live/api/live/like");

class LiveRoomTwoClientTest : public MediaTwoClientTest {
protected:
    Json liveWhen(E2eClient &c, const std::function<bool(const Json &)> &holds, const char *what)
    {
        bool met = false;
        const Json s =
            c.stateWhen([&](const Json &state) { return holds(liveOf(state)); }, QString(), 20000, &met);
        EXPECT_TRUE(met) << what << "; last live state: " << liveOf(s).dump();
        return liveOf(s);
    }
    Json screenWhen(E2eClient &c, const std::function<bool(const Json &)> &holds, const char *what)
    {
        bool met = false;
        const Json s =
            c.stateWhen([&](const Json &state) { return holds(state.value("liveScreen", Json::object())); },
                        QString(), 20000, &met);
        EXPECT_TRUE(met) << what << "; last screen: " << s.value("liveScreen", Json()).dump();
        return s.value("liveScreen", Json::object());
    }

    // A (Ann) and B (Bob), signed in with a phone (live rooms are for users with an account, not visitors),
    // each with the media client; why not, when the media client does not load here.
    std::optional<std::string> startViewers()
    {
        m_a = &client(kA, QStringLiteral("Ann"), {}, Json{{"phone", "13800004201"}});
        m_b = &client(kB, QStringLiteral("Bob"), {}, Json{{"phone", "13800004202"}});
        const Json media = m_a->command(Json{{"cmd", "callMedia"}, {"toneHz", 440}}).value_or(Json::object());
        if (!media.value("available", false))
            return "the media client does not load here: " + media.value("reason", std::string("no answer"));
        m_b->command(Json{{"cmd", "callMedia"}, {"toneHz", 550}});
        return std::nullopt;
    }

    // The room of kStreamer with `fields` added, its streamer played with the test picture. False (after
    // saying why) when it could not be made.
    bool playRoom(const Json &fields)
    {
        AccountEndpoints::of(dev()).addUser(kStreamer, QStringLiteral("13899990000"), QStringLiteral("pw"),
                                            QStringLiteral("主播"));
        Json room{{"liveRoomCode", kCode}, {"liveRoomNo", kNo}, {"streamer", kStreamer}};
        room.update(fields);
        QString error;
        if (!LiveEndpoints::of(dev()).addRoom(room, &error)) {
            ADD_FAILURE() << error.toStdString();
            return false;
        }
        MediaRoomServer::Scripted streamer;
        streamer.room = kCode;
        streamer.identity = kStreamer;
        streamer.name = QStringLiteral("主播");
        devservice::media::TestSource picture;
        picture.kind = devservice::media::TestSource::Kind::Picture;
        streamer.picture = picture;
        if (MediaRoomServer::of(dev()).addScripted(streamer).has_value()) {
            ADD_FAILURE() << "the streamer is not played";
            return false;
        }
        return true;
    }

    E2eClient *m_a = nullptr;
    E2eClient *m_b = nullptr;
};

bool lineShown(const Json &screen, const std::string &text)
{
    for (const Json &line : screen.value("lines", Json::array())) {
        if (line == Json(text))
            return true;
    }
    return false;
}

TEST_F(LiveRoomTwoClientTest, BothViewersSeeTheStreamerShareLikesAndSeeTheEnd)
{
    if (const std::optional<std::string> missing = startViewers())
        GTEST_SKIP() << *missing;
    E2eClient &a = *m_a;
    E2eClient &b = *m_b;

    ASSERT_TRUE(playRoom(Json{{"merId", 5}}));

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
    EXPECT_TRUE(enteredB->value("hasShop", false)) << "a chat card carries its room's shop";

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

TEST_F(LiveRoomTwoClientTest, ChatBanAndQuickTapsReachTheOtherViewer)
{
    if (const std::optional<std::string> missing = startViewers())
        GTEST_SKIP() << *missing;
    E2eClient &a = *m_a;
    E2eClient &b = *m_b;
    // A is the room's admin; B a plain viewer.
    ASSERT_TRUE(playRoom(Json{{"admins", Json::array({kA.toStdString()})}, {"bulletScreen", 1}}));

    const Json card{{"cmd", "liveRoomEnter"}, {"liveRoomCode", kCode}, {"liveRoomNo", kNo}};
    for (E2eClient *c : {&a, &b}) {
        const std::optional<Json> entered = c->command(card);
        ASSERT_TRUE(entered && entered->value("opened", false))
            << (entered ? entered->dump() : std::string());
    }
    screenWhen(
        a, [](const Json &s) { return s.value("video", false); }, "A sees the streamer");
    screenWhen(
        a, [](const Json &s) { return lineShown(s, "Bob来了"); }, "B's entrance reaches A");
    const Json bBefore = screenWhen(
        b,
        [](const Json &s) {
            return s.value("video", false) && s.value("pill", Json()) == Json("说点什么吧...");
        },
        "B sees the streamer and may write");

    // A writes 好: B shows it under A's name.
    const std::optional<Json> pill = a.command(Json{{"cmd", "liveScreenInputPill"}});
    ASSERT_TRUE(pill && pill->value("opened", false)) << (pill ? pill->dump() : std::string());
    const std::optional<Json> sent = a.command(Json{{"cmd", "liveScreenSend"}, {"content", "好"}});
    ASSERT_TRUE(sent && sent->value("closed", false));
    screenWhen(
        b, [](const Json &s) { return lineShown(s, "Ann:好"); }, "A's line reaches B");

    // A bans B for ten minutes from B's entrance line: B's pill says so.
    const std::optional<Json> banned =
        a.command(Json{{"cmd", "liveScreenTapLine"}, {"text", "Bob来了"}, {"choice", "mute"}, {"ban", 0}});
    ASSERT_TRUE(banned && banned->value("opened", false)) << (banned ? banned->dump() : std::string());
    screenWhen(
        b, [](const Json &s) { return s.value("pill", Json()) == Json("您已被禁言"); }, "B's pill is closed");

    // Ten quick taps at A: nine hearts, reported once as 9; B's count goes up by 9.
    const std::int64_t likesBefore = std::stoll(bBefore.value("likes", std::string("0赞")));
    dev().clearRequests();
    Json points = Json::array();
    for (int i = 0; i < 10; ++i)
        points.push_back(Json::array({120 + 10 * i, 300}));
    const std::optional<Json> tapped = a.command(Json{{"cmd", "liveScreenTaps"}, {"points", points}});
    ASSERT_TRUE(tapped);
    EXPECT_EQ(tapped->value("hearts", -1), 9);
    const std::string expected = std::to_string(likesBefore + 9) + "赞";
    screenWhen(
        b, [&](const Json &s) { return s.value("likes", std::string()) == expected; },
        "B's count goes up by 9");
    const QList<DevService::Request> likes = dev().requestsFor(kLikePath);
    ASSERT_EQ(likes.size(), 1) << "one report of the taps";
    ASSERT_TRUE(likes.front().newData);
    EXPECT_EQ(DevService::paramText(*likes.front().newData, "likeCount"), QStringLiteral("9"));
}

} // namespace live_room_two_client_test
