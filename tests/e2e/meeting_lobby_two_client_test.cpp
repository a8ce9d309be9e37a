/*
 * Drives two clients through the lobby's way into a password-locked meeting, from opening the room
 * to the owner seeing the guest. Commands go to the client drivers, and their effects are read
 * back from three sides: the clients' reported states, the service's room record and the join
 * requests it received. The order matters: the room number comes from the first client's page and
 * is what the second one types, and the refused attempt must come before the admitted one.
 */
#include <gtest/gtest.h>

#include "devservice/media/media_room_server.h"
#include "devservice/meeting_endpoints.h"
#include "tests/e2e/two_client_fixture.h"
#include "tests/support/e2e_client.h"
#include "tests/support/wait_until.h"

namespace meeting_lobby_two_client_test {

using namespace two_client;

const QString kAnn = QStringLiteral("ua");
const QString kBob = QStringLiteral("ub");
// Both of Bob's attempts arrive under this path, so the test can count them and compare the
// passwords sent.
const QString kJoinPath = QStringLiteral("io-live/api/voice/chat/room/join/room");

class MeetingLobbyTwoClientTest : public TwoClientTest {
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
    // The answer of a command that must succeed.
    static Json ok(E2eClient &c, const Json &cmd)
    {
        // A failed command is only a non-fatal failure here, and a missing answer comes back as an
        // empty object, so callers can chain `value()` on the result without a check.
        const std::optional<Json> answer = c.command(cmd);
        EXPECT_TRUE(answer && answer->value("ok", false))
            << cmd.dump() << " -> " << (answer ? answer->dump() : std::string("none"));
        return answer.value_or(Json::object());
    }
    static Json meetingWhen(E2eClient &c, const std::function<bool(const Json &)> &holds, const char *what)
    {
        bool met = false;
        const Json s =
            c.stateWhen([&](const Json &state) { return holds(state.value("meeting", Json::object())); },
                        QString(), 20000, &met);
        EXPECT_TRUE(met) << what << "; last meeting state: " << s.value("meeting", Json()).dump();
        return s.value("meeting", Json::object());
    }
};

// Ann opens a quick meeting locked with "12" from her lobby, as a new user would; Bob types its number into
// his lobby's join dialog with the password "1": the service refuses with its message and the password
// dialog comes up; "12" there lets him in, and Ann's audience shows him.
TEST_F(MeetingLobbyTwoClientTest, ALockedQuickMeetingAdmitsOnlyTheRightPassword)
{
    E2eClient &a = client(kAnn, QStringLiteral("Ann"));
    E2eClient &b = client(kBob, QStringLiteral("Bob"));
    const Json mediaA = a.command(Json{{"cmd", "callMedia"}, {"toneHz", 440}}).value_or(Json::object());
    if (!mediaA.value("available", false))
        GTEST_SKIP() << "the media client does not load here: " << mediaA.value("reason", std::string());
    b.command(Json{{"cmd", "callMedia"}, {"toneHz", 550}});

    ok(a, Json{{"cmd", "lobbyOpen"}});
    // A missing page falls back to null, which the assertion below stops on before the number is
    // read.
    const Json quick =
        ok(a, Json{{"cmd", "quickMeetingOpen"}}).value("meetingPages", Json::object()).value("quick", Json());
    ASSERT_TRUE(quick.is_object());
    const std::string number = quick.value("number", std::string());
    ASSERT_EQ(number.size(), 8u);
    ok(a, Json{{"cmd", "meetingFormFill"}, {"password", "12"}});
    const Json done = ok(a, Json{{"cmd", "meetingFormDone"}});
    // The default of 1 makes an absent `quick` key fail: the key has to be there and hold null.
    EXPECT_TRUE(done.value("meetingPages", Json::object()).value("quick", Json(1)).is_null())
        << "the room took the page's place";
    // Read once without waiting, so the lobby must already hold the room when the form's command
    // has answered.
    const Json atA = a.state();
    EXPECT_EQ(atA.value("lobby", Json::object()).value("room", Json()),
              (Json{{"code", number}, {"owner", true}}))
        << atA.value("lobby", Json()).dump();
    meetingWhen(
        a, [](const Json &m) { return m.value("ready", false); }, "Ann's room is ready");
    const std::optional<Json> record =
        MeetingEndpoints::of(dev()).roomAs(QString::fromStdString(number), kAnn);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->value("roomLock", Json()), Json(1));

    ok(b, Json{{"cmd", "lobbyOpen"}});
    // The number is typed with a space on each side, while the request checked below must carry it
    // bare. `ok` here means that the driver carried out the command, not that the service let Bob
    // in.
    const Json refused = ok(b, Json{{"cmd", "lobbyJoin"}, {"number", " " + number + " "}, {"password", "1"}});
    // The refusal shows up in the state some time after the command, so the test waits for the
    // dialog before looking at the toast and the room.
    const Json asked = b.stateWhen(
        [](const Json &s) { return s.value("lobby", Json::object()).value("passwordDialog", false); });
    ASSERT_TRUE(asked["lobby"].value("passwordDialog", false)) << refused.dump();
    EXPECT_TRUE(toasted(asked["lobby"], "请输入会议密码")) << "the service's refusal is shown";
    EXPECT_TRUE(asked["lobby"]["room"].is_null()) << "a wrong password admits no one";
    const QList<DevService::Request> first = dev().requestsFor(kJoinPath);
    // Exactly one request so far, which also makes `first[0]` valid. That it carried "1" shows the
    // wrong password did reach the service.
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0].params()["roomCode"], Json(number));
    EXPECT_EQ(first[0].params()["roomPassword"], Json("1"));

    // Only the password is given this time; the room code checked below shows that the dialog
    // still joins the number typed earlier.
    ok(b, Json{{"cmd", "lobbyPassword"}, {"password", "12"}});
    const Json inside = b.stateWhen(
        [](const Json &s) { return s.value("lobby", Json::object()).value("room", Json()).is_object(); });
    EXPECT_EQ(inside["lobby"]["room"], (Json{{"code", number}, {"owner", false}})) << inside.dump();
    // The list is fetched anew, as `first` was taken before this attempt; the latest request must
    // carry "12".
    EXPECT_EQ(dev().requestsFor(kJoinPath).last().params()["roomPassword"], Json("12"));
    // The audience must equal ["ub"] exactly, so Ann, as owner, is not listed in it.
    meetingWhen(
        a, [](const Json &m) { return m.value("audience", Json::array()) == Json::array({"ub"}); },
        "Ann's audience shows Bob");
}

} // namespace meeting_lobby_two_client_test
