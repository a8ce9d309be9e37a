#include <gtest/gtest.h>

#include "devservice/call_endpoints.h"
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

class CallTwoClientTest : public TwoClientTest {
protected:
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

// A calls B by voice, B answers: both are connected; A hangs up after three seconds. One record of the call's
// length from A reaches both chats, no refusal frame is sent, the waiting record is gone and both are idle.
TEST_F(CallTwoClientTest, AnAnsweredVoiceCallEndsWithOneRecordFromTheSideThatHungUp)
{
    E2eClient &a = client(kA, QStringLiteral("Ann"));
    E2eClient &b = client(kB, QStringLiteral("Bob"));
    if (!callOf(a.state()).value("mediaAvailable", false))
        GTEST_SKIP() << "the client has no media room service here: the devservice serves no media room in "
                        "this build, so a call cannot connect";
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

    expectState(
        a, QString(), [](const Json &s) { return callOf(s).value("duration", 0) >= 3; }, "three seconds pass",
        std::nullopt);
    const std::optional<Json> finished = a.command(Json{{"cmd", "callFinish"}});
    ASSERT_TRUE(finished);
    const std::int64_t seconds = finished->value("duration", std::int64_t(-1));
    EXPECT_GE(seconds, 3);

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
}

} // namespace call_two_client_test
