#include <gtest/gtest.h>

#include "tests/e2e/media_two_client_fixture.h"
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

// The seat `micId` of a meeting state (an empty object when unknown).
Json seatOf(const Json &meeting, const std::string &micId)
{
    for (const Json &seat : meeting.value("seatRecords", Json::array())) {
        if (seat.value("micId", std::string()) == micId)
            return seat;
    }
    return Json::object();
}

// Whether the room shows `identity` with an unmuted microphone track.
bool speaks(const Json &media, const std::string &identity)
{
    for (const Json &publication :
         media.value("publications", Json::object()).value(identity, Json::array())) {
        if (publication.value("source", -1) == 2 && !publication.value("muted", true))
            return true;
    }
    return false;
}

// Whether this client's own microphone sends nothing (muted or not published).
bool silent(const Json &media)
{
    const Json local = media.value("local", Json::object());
    return !local.value("published", false) || local.value("muted", false);
}

class MeetingSeatsClientsTest : public MediaTwoClientTest {
protected:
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

    // A locks seat 2 from Bob's person sheet: Bob stays seated and his microphone goes quiet.
    const std::optional<Json> person = a.command(Json{{"cmd", "meetingRoomPerson"}, {"seat", 1}});
    ASSERT_TRUE(person && person->value("seatControls", Json()).is_array()) << (person ? person->dump() : "");
    ASSERT_TRUE(
        a.command(Json{{"cmd", "meetingRoomPersonAct"}, {"action", "seat"}, {"label", "锁麦"}}).has_value());
    for (E2eClient *client : {&a, &b, &c})
        meetingWhen(
            *client, [](const Json &m) { return seatOf(m, "2").value("isLock", false); }, "seat 2 is locked");
    meetingWhen(
        b, [](const Json &m) { return holderOf(m, "2") == "ub"; }, "B stays on seat 2");
    mediaWhen(b, silent, "B's microphone goes quiet");
    mediaWhen(
        a, [](const Json &media) { return !speaks(media, "ub"); }, "A no longer hears B");

    // A mutes seat 5 from Cat's person sheet: Cat's microphone goes quiet and her button says why.
    ASSERT_TRUE(a.command(Json{{"cmd", "meetingRoomPerson"}, {"seat", 4}}).has_value());
    ASSERT_TRUE(
        a.command(Json{{"cmd", "meetingRoomPersonAct"}, {"action", "seat"}, {"label", "闭麦"}}).has_value());
    meetingWhen(
        c, [](const Json &m) { return seatOf(m, "5").value("isMute", false); }, "C's seat is muted");
    mediaWhen(c, silent, "C's microphone goes quiet");
    mediaWhen(
        a, [](const Json &media) { return !speaks(media, "uc"); }, "A no longer hears C");
    c.command(Json{{"cmd", "meetingMic"}});
    meetingWhen(
        c,
        [](const Json &m) {
            const Json toasts = m.value("toasts", Json::array());
            return !toasts.empty() && toasts.back() == "该麦已被禁言，无法操作";
        },
        "C's microphone button answers that the seat is muted");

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
