#include <gtest/gtest.h>

#include <cstdio>

#include "devservice/call_endpoints.h"
#include "devservice/media/media_room_server.h"
#include "devservice/message_endpoints.h"
#include "tests/e2e/two_client_fixture.h"
#include "tests/support/e2e_client.h"
#include "tests/support/wait_until.h"

namespace call_two_client_test {

using namespace two_client;

const QString kA = QStringLiteral("ua");
const QString kB = QStringLiteral("ub");

Json callOf(const Json &state)
{
    return state.value("call", Json::object());
}

// How far above the other side's own frequency a tone that is heard must be.
constexpr double kHeardDb = 30;

class CallTwoClientTest : public TwoClientTest {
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

    static Json media(E2eClient &c)
    {
        return c.command(Json{{"cmd", "media"}}).value_or(Json::object())["media"];
    }
    static double energy(const Json &media, int hz)
    {
        return media.value("energy", Json::object()).value(std::to_string(hz), -200.0);
    }
    // Waits until `c` hears `hz` well above its own tone `ownHz`.
    static bool hears(E2eClient &c, int hz, int ownHz)
    {
        Json last;
        const bool heard = test_wait::until(
            [&] {
                last = media(c);
                return energy(last, hz) > -30 && energy(last, hz) - energy(last, ownHz) >= kHeardDb;
            },
            20000);
        EXPECT_TRUE(heard) << "last media state: " << last.dump();
        return heard;
    }
    int participantsAtTheStandIn()
    {
        int n = 0;
        for (const Json &room : MediaRoomServer::of(dev()).rooms())
            n += int(room.value("participants", Json::array()).size());
        return n;
    }
    int refusalFrames()
    {
        int n = 0;
        for (const QString &uid : {kA, kB}) {
            for (const MessageEndpoints::Delivery &d : MessageEndpoints::of(dev()).deliveriesTo(uid))
                n += d.frame.typeu == CallEndpoints::kRefuse ? 1 : 0;
        }
        return n;
    }
    // The call records (type 13) in `c`'s chat with `peer`, as {type, time, from}.
    static QList<Json> callRecordsIn(const Json &state)
    {
        QList<Json> out;
        for (const Json &m : state.value("messages", Json::array())) {
            if (m.value("msgType", Json()) != Json(13))
                continue;
            const std::optional<Json> record =
                json_util::parse(QString::fromStdString(m.value("text", std::string())));
            out << Json{{"type", record ? record->value("type", Json()) : Json()},
                        {"time", record ? record->value("time", Json()) : Json()},
                        {"from", m.value("senderId", Json())}};
        }
        return out;
    }
};

// A calls B by voice, B answers: both are connected and each hears the other's tone through the devservice's
// media room; A hangs up after three seconds. One record of the call's length from A reaches both chats, no
// refusal frame is sent, the waiting record is gone, both are idle and nobody is left in the room.
TEST_F(CallTwoClientTest, AnAnsweredVoiceCallEndsWithOneRecordFromTheSideThatHungUp)
{
    E2eClient &a = client(kA, QStringLiteral("Ann"));
    E2eClient &b = client(kB, QStringLiteral("Bob"));
    const Json mediaA = a.command(Json{{"cmd", "callMedia"}, {"toneHz", 440}}).value_or(Json::object());
    if (!mediaA.value("available", false))
        GTEST_SKIP() << "the media client does not load here: " << mediaA.value("reason", std::string());
    b.command(Json{{"cmd", "callMedia"}, {"toneHz", 550}});
    ASSERT_TRUE(callOf(a.state()).value("mediaAvailable", false));
    a.command(Json{{"cmd", "mountWindow"}});
    b.command(Json{{"cmd", "mountWindow"}});

    const std::optional<Json> started =
        a.command(Json{{"cmd", "callStart"}, {"peer", "ub"}, {"name", "Bob"}, {"mode", 1}});
    ASSERT_TRUE(started);
    expectState(
        b, QString(), [](const Json &s) { return callOf(s).value("screens", 0) == 1; },
        "B's call screen opens");
    const std::optional<Json> answered = b.command(Json{{"cmd", "callAnswer"}});
    ASSERT_TRUE(answered);
    EXPECT_TRUE(answered->value("connected", false));
    expectState(
        a, QString(), [](const Json &s) { return callOf(s).value("connected", false); }, "A is connected");
    EXPECT_TRUE(test_wait::until([&] { return CallEndpoints::of(dev()).records().isEmpty(); }))
        << "the waiting record goes once the call connects";
    EXPECT_TRUE(hears(b, 440, 550)) << "B hears A";
    EXPECT_TRUE(hears(a, 550, 440)) << "A hears B";

    // B's screen shows the microphone and the hang-up; A shrinks the call to its floating window, drags it
    // past the corner of the window and brings the screen back: the call goes on.
    const Json screenB = callOf(b.state());
    EXPECT_EQ(screenB.value("controls", Json()),
              (Json{Json{{"name", "minimize"}, {"text", ""}, {"enabled", true}},
                    Json{{"name", "mic"}, {"text", "麦克风已开"}, {"enabled", true}},
                    Json{{"name", "hangup"}, {"text", "挂断"}, {"enabled", true}}}));
    ASSERT_TRUE(a.command(Json{{"cmd", "callMinimize"}}).value_or(Json::object()).value("minimized", false));
    const Json minimized = expectState(
        a, QString(), [](const Json &s) { return callOf(s).value("screens", -1) == 0; }, "A's screen leaves");
    EXPECT_TRUE(callOf(minimized).value("connected", false));
    const Json window = callOf(minimized).value("window", Json());
    ASSERT_TRUE(window.is_object());
    const Json dropped =
        a.command(Json{{"cmd", "callDragWindow"}, {"x", 5000}, {"y", 5000}}).value_or(Json::object());
    EXPECT_EQ(dropped.value("x", -1), window.value("layerWidth", 0) - 64);
    EXPECT_EQ(dropped.value("y", -1), window.value("layerHeight", 0) - 164);
    EXPECT_TRUE(callOf(a.state()).value("minimized", false)) << "a drag is no click";
    EXPECT_FALSE(a.command(Json{{"cmd", "callRestore"}}).value_or(Json::object()).value("minimized", true));
    const Json restored = expectState(
        a, QString(), [](const Json &s) { return callOf(s).value("screens", -1) == 1; },
        "A's screen is back");
    EXPECT_TRUE(callOf(restored).value("window", Json()).is_null());
    EXPECT_EQ(callOf(restored).value("texts", Json()).size(), 2u) << "the clock and the peer's name";

    expectState(
        a, QString(), [](const Json &s) { return callOf(s).value("duration", 0) >= 3; }, "three seconds pass",
        std::nullopt);
    const std::optional<Json> finished = a.command(Json{{"cmd", "callFinish"}});
    ASSERT_TRUE(finished);
    const std::int64_t seconds = finished->value("duration", std::int64_t(-1));
    EXPECT_GE(seconds, 3);
    std::printf("A hung up at %lld s of the call\n", static_cast<long long>(seconds));

    const Json endA = expectState(
        a, kB, [](const Json &s) { return callOf(s).value("idle", false); }, "A is idle");
    const Json endB = expectState(
        b, kA, [](const Json &s) { return callOf(s).value("idle", false) && !callRecordsIn(s).isEmpty(); },
        "B is idle with A's record");
    // The length as the clock showed it when A hung up: three seconds unless the checks above took longer.
    const Json record{{"type", 4},
                      {"time", QStringLiteral("00:%1").arg(seconds, 2, 10, QLatin1Char('0')).toStdString()},
                      {"from", "ua"}};
    EXPECT_EQ(callRecordsIn(endA), QList<Json>{record});
    EXPECT_EQ(callRecordsIn(endB), QList<Json>{record});
    EXPECT_FALSE(callOf(endA).value("inProgress", true));
    EXPECT_FALSE(callOf(endB).value("inProgress", true));
    EXPECT_EQ(refusalFrames(), 0);
    EXPECT_TRUE(CallEndpoints::of(dev()).records().isEmpty());
    EXPECT_TRUE(test_wait::until([&] { return participantsAtTheStandIn() == 0; }, 20000))
        << MediaRoomServer::of(dev()).rooms().dump();
}

} // namespace call_two_client_test
