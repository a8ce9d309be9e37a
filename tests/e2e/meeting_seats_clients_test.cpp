#include <gtest/gtest.h>

#include "devservice/media/media_room_server.h"
#include "tests/e2e/two_client_fixture.h"
#include "tests/support/e2e_client.h"

namespace meeting_seats_clients_test {

using namespace two_client;

const QString kA = QStringLiteral("ua");
const QString kB = QStringLiteral("ub");
const QString kC = QStringLiteral("uc");
const std::string kCode = "20261217";

Json meetingOf(const Json &state)
{
    return state.value("meeting", Json::object());
}

// The holder of seat `micId` in a meeting state ("" when free or unknown).
std::string holderOf(const Json &meeting, const std::string &micId)
{
    for (const Json &seat : meeting.value("seatRecords", Json::array())) {
        if (seat.value("micId", std::string()) == micId)
            return seat.value("userId", std::string());
    }
    return {};
}

class MeetingSeatsClientsTest : public TwoClientTest {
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
    Json meetingWhen(E2eClient &c, const std::function<bool(const Json &)> &holds, const char *what)
    {
        bool met = false;
        const Json s =
            c.stateWhen([&](const Json &state) { return holds(meetingOf(state)); }, QString(), 20000, &met);
        EXPECT_TRUE(met) << what << "; last meeting state: " << meetingOf(s).dump();
        return meetingOf(s);
    }
    void seatedEverywhere(const std::string &micId, const std::string &holder, const char *what)
    {
        for (E2eClient *c : {m_a, m_b, m_c})
            meetingWhen(
                *c, [&](const Json &m) { return holderOf(m, micId) == holder; }, what);
    }
    E2eClient *m_a = nullptr, *m_b = nullptr, *m_c = nullptr;
};

// Ann opens a meeting on her screen; Bob and Cat join on theirs, as new users would. Bob takes seat 2 with a
// tap; Ann offers seat 5 to Cat, who accepts from the dialog; Ann makes Bob an admin from the admin list and
// its picker, after which Bob's tap on a free seat opens the seat sheet.
TEST_F(MeetingSeatsClientsTest, SeatsTakenOfferedAndAdminsAppointedReachEveryClient)
{
    E2eClient &a = client(kA, QStringLiteral("Ann"));
    E2eClient &b = client(kB, QStringLiteral("Bob"));
    E2eClient &c = client(kC, QStringLiteral("Cat"));
    m_a = &a;
    m_b = &b;
    m_c = &c;
    const Json media = a.command(Json{{"cmd", "callMedia"}, {"toneHz", 440}}).value_or(Json::object());
    if (!media.value("available", false))
        GTEST_SKIP() << "the media client does not load here: " << media.value("reason", std::string("?"));
    b.command(Json{{"cmd", "callMedia"}, {"toneHz", 550}});
    c.command(Json{{"cmd", "callMedia"}, {"toneHz", 660}});

    ASSERT_TRUE(a.command(Json{{"cmd", "meetingOpen"}, {"code", kCode}, {"screen", true}})
                    .value_or(Json())
                    .value("ok", false));
    meetingWhen(
        a, [](const Json &m) { return m.value("ready", false); }, "A's room is ready");
    for (E2eClient *joiner : {&b, &c}) {
        ASSERT_TRUE(joiner->command(Json{{"cmd", "meetingJoin"}, {"code", kCode}, {"screen", true}})
                        .value_or(Json())
                        .value("ok", false));
        meetingWhen(
            *joiner, [](const Json &m) { return m.value("ready", false); }, "the room is ready");
    }

    ASSERT_TRUE(b.command(Json{{"cmd", "meetingSeatTap"}, {"index", 1}}).value_or(Json()).value("ok", false));
    seatedEverywhere("2", "ub", "B on seat 2");

    const Json offer{{"micId", "5"}, {"userId", "uc"}, {"isMute", true}, {"isSomeoneOnMic", true}};
    ASSERT_TRUE(a.command(Json{{"cmd", "meetingSend"}, {"msgType", 15}, {"content", offer.dump()}})
                    .value_or(Json())
                    .value("ok", false));
    meetingWhen(
        c, [](const Json &m) { return m.value("invitation", Json()).is_string(); }, "C is invited");
    const std::optional<Json> answered = c.command(Json{{"cmd", "meetingInvitation"}, {"accept", true}});
    ASSERT_TRUE(answered && answered->value("ok", false)) << (answered ? answered->dump() : std::string());
    EXPECT_EQ(answered->value("text", std::string()), "Ann邀请您上麦");
    seatedEverywhere("5", "uc", "C on seat 5");

    const std::optional<Json> list = a.command(Json{{"cmd", "meetingAdminList"}});
    ASSERT_TRUE(list && list->value("ok", false)) << (list ? list->dump() : std::string());
    EXPECT_EQ(list->value("admins", Json()), Json::array());
    const std::optional<Json> picked =
        a.command(Json{{"cmd", "meetingAdminPick"}, {"indexes", Json::array({1})}, {"save", true}});
    ASSERT_TRUE(picked && picked->value("ok", false)) << (picked ? picked->dump() : std::string());
    EXPECT_EQ(picked->value("picks", Json()), Json::array({"ub"}));
    meetingWhen(
        b, [](const Json &m) { return m.value("admin", false); }, "B is an admin");
    const std::optional<Json> tapped = b.command(Json{{"cmd", "meetingSeatTap"}, {"index", 6}});
    ASSERT_TRUE(tapped && tapped->value("ok", false));
    EXPECT_EQ(tapped->value("sheet", Json()), Json::array({"锁麦", "闭麦", "下麦", "上麦", "邀请"}));
}

} // namespace meeting_seats_clients_test
