// Who may be in a meeting's or a call's media room, with client driver processes on the real media client:
// outsiders get no token, a seatless participant is not heard, a kick takes the participant out of the room
// at once and for good, the end closes it; the owner's moderation and settings sheets reach the others.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <cstdio>

#include "devservice/meeting_endpoints.h"
#include "tests/e2e/media_two_client_fixture.h"
#include "tests/support/e2e_client.h"
#include "tests/support/wait_until.h"

namespace meeting_rights_clients_test {

using namespace two_client;

const QString kA = QStringLiteral("ua");
const QString kB = QStringLiteral("ub");
const QString kC = QStringLiteral("uc");
const std::string kCode = "20261218";
// How far above another frequency a tone that is heard must be.
constexpr double kHeardDb = 30;

Json meetingOf(const Json &state)
{
    return state.value("meeting", Json::object());
}

double energy(const Json &media, int hz)
{
    return media.value("energy", Json::object()).value(std::to_string(hz), -200.0);
}

bool lists(const Json &list, const std::string &text)
{
    for (const Json &entry : list) {
        if (entry == Json(text))
            return true;
    }
    return false;
}

// The index of the first chat line of `userId` with `content` in a meeting state; -1 when none.
int lineOf(const Json &meeting, const std::string &userId, const std::string &content)
{
    const Json chat = meeting.value("chat", Json::array());
    for (std::size_t i = 0; i < chat.size(); ++i) {
        if (chat[i].value("userId", std::string()) == userId &&
            chat[i].value("content", std::string()).find(content) != std::string::npos)
            return int(i);
    }
    return -1;
}

class MeetingRightsClientsTest : public MediaTwoClientTest {
protected:
    // Each client on the real media client with its tone; the reason when the client does not load here.
    QString withMedia(const QList<QPair<E2eClient *, int>> &clients)
    {
        for (const auto &[c, hz] : clients) {
            const Json media = c->command(Json{{"cmd", "callMedia"}, {"toneHz", hz}}).value_or(Json::object());
            if (!media.value("available", false))
                return QString::fromStdString(media.value("reason", std::string("no answer")));
        }
        return {};
    }
    // The participants of the meeting's media room at the devservice.
    Json participantsOfTheMeeting()
    {
        for (const Json &room : MediaRoomServer::of(dev()).rooms()) {
            if (room.value("room", std::string()) == kCode)
                return room.value("participants", Json::array());
        }
        return Json::array();
    }
    bool inTheMediaRoom(const QString &identity)
    {
        for (const Json &p : participantsOfTheMeeting()) {
            if (p.value("identity", std::string()) == identity.toStdString())
                return true;
        }
        return false;
    }
    // `c` enters the meeting on its screen; the room is ready.
    void enterOnScreen(E2eClient &c, bool owner, const std::string &password = std::string())
    {
        Json command{{"cmd", owner ? "meetingOpen" : "meetingJoin"}, {"code", kCode}, {"screen", true}};
        if (!password.empty())
            command["password"] = password;
        const std::optional<Json> entered = c.command(command);
        ASSERT_TRUE(entered && entered->value("ok", false)) << (entered ? entered->dump() : std::string());
        meetingWhen(
            c, [](const Json &m) { return m.value("ready", false); }, "the room is ready");
    }
    // How much `c` has played so far (its recording, in ms).
    static std::int64_t recordedMs(E2eClient &c)
    {
        return c.state().value("media", Json::object()).value("recordedMs", std::int64_t(0));
    }
    // `c` hears `hz` well above `quietHz` (a tone nobody should be heard with) in a whole second played after
    // `afterMs` of its recording.
    Json hears(E2eClient &c, int hz, int quietHz, const char *what, std::int64_t afterMs = 0)
    {
        return mediaWhen(
            c,
            [&](const Json &m) {
                return m.value("recordedMs", std::int64_t(0)) >= afterMs + 1000 && energy(m, hz) > -30 &&
                       energy(m, hz) - energy(m, quietHz) >= kHeardDb;
            },
            what);
    }
};

// Three clients, as an outsider, a seatless participant and a moderated one would try: Cat gets no token for
// Ann's meeting before she joined it; joined through the service only, her raw media room publishes a tone
// that reaches nobody (Bob hears the owner, not her). On her screen her chat line is banned from Ann's
// moderation sheet (her input answers "您已被禁言"); Ann names Bob an admin and removes him again; Ann kicks
// Cat from her chat line: Cat is out of the media room at once, her screen closes, and she can neither join
// the meeting nor its media room again. Ann ends the meeting: Bob is let go and the room closes.
TEST_F(MeetingRightsClientsTest, ModerationFromTheScreensDecidesWhoIsInTheMediaRoom)
{
    E2eClient &a = client(kA, QStringLiteral("Ann"));
    E2eClient &b = client(kB, QStringLiteral("Bob"));
    E2eClient &c = client(kC, QStringLiteral("Cat"));
    if (const QString reason = withMedia({{&a, 440}, {&b, 550}, {&c, 660}}); !reason.isEmpty())
        GTEST_SKIP() << "the media client does not load here: " << reason.toStdString();
    enterOnScreen(a, true);
    if (HasFatalFailure())
        return;

    const std::optional<Json> outsider =
        c.refused(Json{{"cmd", "mediaJoin"}, {"room", kCode}, {"mic", true}, {"toneHz", 660}});
    ASSERT_TRUE(outsider) << "an outsider gets no token";
    EXPECT_NE(outsider->value("error", std::string()).find("无权进入该房间"), std::string::npos)
        << outsider->dump();
    enterOnScreen(b, false);
    if (HasFatalFailure())
        return;

    // Cat joins through the service only and publishes her tone raw: without a seat it reaches nobody.
    ASSERT_TRUE(c.command(Json{{"cmd", "meetingJoin"}, {"code", kCode}, {"enter", false}})
                    .value_or(Json())
                    .value("ok", false));
    const std::optional<Json> raw =
        c.command(Json{{"cmd", "mediaJoin"}, {"room", kCode}, {"mic", true}, {"toneHz", 660}}, 30000);
    ASSERT_TRUE(raw && raw->value("ok", false)) << (raw ? raw->dump() : std::string());
    std::string catTrack;
    EXPECT_TRUE(test_wait::until(
        [&] {
            for (const Json &p : participantsOfTheMeeting()) {
                for (const Json &track : p.value("tracks", Json::array())) {
                    if (p.value("identity", std::string()) == "uc" && track.value("published", false))
                        catTrack = track.value("sid", std::string());
                }
            }
            return !catTrack.empty();
        },
        20000))
        << "Cat's tone reaches the media room";
    const Json atBob = hears(b, 440, 660, "Bob hears the owner and not the seatless Cat", recordedMs(b));
    std::printf("Bob hears Ann at %.1f dB and the seatless Cat at %.1f dB\n", energy(atBob, 440),
                energy(atBob, 660));
    for (const Json &p : participantsOfTheMeeting()) {
        for (const Json &f : p.value("forwarding", Json::array()))
            EXPECT_NE(f.value("trackSid", std::string()), catTrack) << "forwarded to " << p.dump();
    }
    ASSERT_TRUE(c.command(Json{{"cmd", "mediaLeave"}}).value_or(Json()).value("ok", false));
    enterOnScreen(c, false);
    if (HasFatalFailure())
        return;

    // A chat ban from Cat's line: her input refuses; the ban is the chat's only, she stays in the room.
    ASSERT_TRUE(c.command(Json{{"cmd", "meetingChatSend"}, {"content", "Cat here"}}).has_value());
    const Json withLine = meetingWhen(
        a, [](const Json &m) { return lineOf(m, "uc", "Cat here") >= 0; }, "Cat's line reaches Ann");
    const std::optional<Json> banned = a.command(Json{{"cmd", "meetingRoomLineModerate"},
                                                      {"index", lineOf(withLine, "uc", "Cat here")},
                                                      {"choice", "mute"},
                                                      {"ban", 0}});
    ASSERT_TRUE(banned && banned->value("opened", false)) << (banned ? banned->dump() : std::string());
    meetingWhen(
        c, [](const Json &m) { return m.value("banned", false); }, "Cat is banned from the chat");
    const Json input = c.command(Json{{"cmd", "meetingChatOpen"}}).value_or(Json::object());
    EXPECT_FALSE(input.value("opened", true));
    EXPECT_EQ(input.value("toast", Json()), Json("您已被禁言"));
    EXPECT_TRUE(inTheMediaRoom(kC));

    // An admin named from the admin list and removed again: Bob learns both.
    ASSERT_TRUE(b.command(Json{{"cmd", "meetingSeatTap"}, {"index", 1}}).value_or(Json()).value("ok", false));
    meetingWhen(
        a,
        [](const Json &m) {
            for (const Json &seat : m.value("seatRecords", Json::array()))
                if (seat.value("userId", std::string()) == "ub")
                    return true;
            return false;
        },
        "Bob is seated at Ann");
    ASSERT_TRUE(a.command(Json{{"cmd", "meetingAdminList"}}).value_or(Json()).value("ok", false));
    const std::optional<Json> picked =
        a.command(Json{{"cmd", "meetingAdminPick"}, {"indexes", Json::array({1})}, {"save", true}});
    ASSERT_TRUE(picked && picked->value("ok", false)) << (picked ? picked->dump() : std::string());
    meetingWhen(
        b, [](const Json &m) { return m.value("admin", false); }, "Bob is an admin");
    const std::optional<Json> admins = a.command(Json{{"cmd", "meetingAdminList"}});
    ASSERT_TRUE(admins && admins->value("ok", false)) << (admins ? admins->dump() : std::string());
    ASSERT_EQ(admins->value("admins", Json()).size(), 1u) << admins->dump();
    ASSERT_TRUE(a.command(Json{{"cmd", "meetingAdminRemove"}, {"index", 0}}).value_or(Json()).value("ok", false));
    meetingWhen(
        b, [](const Json &m) { return !m.value("admin", true); }, "Bob is no admin any more");

    // A kick from Cat's line: she is out of the media room at once and for good.
    const Json lines = meetingWhen(
        a, [](const Json &m) { return lineOf(m, "uc", "Cat here") >= 0; }, "Cat's line is still there");
    QElapsedTimer sinceKick;
    sinceKick.start();
    const std::optional<Json> kicked = a.command(Json{{"cmd", "meetingRoomLineModerate"},
                                                      {"index", lineOf(lines, "uc", "Cat here")},
                                                      {"choice", "kick"},
                                                      {"confirm", true}});
    ASSERT_TRUE(kicked && kicked->value("opened", false)) << (kicked ? kicked->dump() : std::string());
    EXPECT_TRUE(test_wait::until([&] { return !inTheMediaRoom(kC); }, 20000)) << participantsOfTheMeeting().dump();
    std::printf("Cat was out of the media room %lld ms after Ann's kick was confirmed\n",
                static_cast<long long>(sinceKick.elapsed()));
    const Json catOut = meetingWhen(
        c, [](const Json &m) { return !m.value("running", true); }, "Cat's meeting is over");
    EXPECT_TRUE(lists(catOut.value("toasts", Json::array()), "您已被踢出房间")) << catOut.dump();
    const std::optional<Json> back = c.refused(Json{{"cmd", "meetingJoin"}, {"code", kCode}, {"enter", false}});
    ASSERT_TRUE(back) << "the meeting refuses a kicked user";
    EXPECT_NE(back->value("error", std::string()).find("您已被踢出房间"), std::string::npos) << back->dump();
    EXPECT_TRUE(c.refused(Json{{"cmd", "mediaJoin"}, {"room", kCode}, {"mic", false}}))
        << "and so does the media room";
    EXPECT_FALSE(inTheMediaRoom(kC));

    // The end: Bob is let go and the media room closes.
    ASSERT_TRUE(a.command(Json{{"cmd", "meetingEnd"}}).value_or(Json()).value("ok", false));
    meetingWhen(
        b, [](const Json &m) { return !m.value("running", true); }, "Bob's meeting is over");
    EXPECT_TRUE(test_wait::until([&] { return participantsOfTheMeeting().empty(); }, 20000));
    // Each went in order, none by a lost signal link: Cat removed at the kick, Ann and Bob at the end.
    const std::string went = departuresFrom(kCode);
    EXPECT_EQ(went.find("lost"), std::string::npos) << went;
    EXPECT_NE(went.find("uc:no longer admitted"), std::string::npos) << went;
    EXPECT_NE(went.find("ua:room closed by the server"), std::string::npos) << went;
    EXPECT_NE(went.find("ub:room closed by the server"), std::string::npos) << went;
}

// Two clients through the owner's settings sheets: the room information (Bob's screen shows the new title),
// the public chat switch (Bob's input refuses), and the lock: Bob, who left, comes back only with the
// password, and then hears the owner again.
TEST_F(MeetingRightsClientsTest, TheOwnersSettingsSheetsReachTheOtherClient)
{
    E2eClient &a = client(kA, QStringLiteral("Ann"));
    E2eClient &b = client(kB, QStringLiteral("Bob"));
    if (const QString reason = withMedia({{&a, 440}, {&b, 550}}); !reason.isEmpty())
        GTEST_SKIP() << "the media client does not load here: " << reason.toStdString();
    enterOnScreen(a, true);
    enterOnScreen(b, false);
    if (HasFatalFailure())
        return;
    hears(b, 440, 550, "Bob hears the owner");

    const Json hub = a.command(Json{{"cmd", "meetingRoomSettings"}, {"entry", 0}}).value_or(Json::object());
    EXPECT_EQ(hub.value("sheet", Json()), Json("voice_live::DialogRoomDetailSetView")) << hub.dump();
    ASSERT_TRUE(a.command(Json{{"cmd", "meetingRoomSettingsDetail"}, {"name", "周会"}, {"notice", "带上电脑"}})
                    .value_or(Json())
                    .value("ok", false));
    meetingWhen(
        b, [](const Json &m) { return m.value("screen", Json::object()).value("title", std::string()) == "周会"; },
        "Bob's screen shows the new name");

    ASSERT_TRUE(a.command(Json{{"cmd", "meetingRoomSettings"}, {"entry", 4}}).value_or(Json()).value("ok", false));
    const Json switched = a.command(Json{{"cmd", "meetingRoomSettingsSwitch"}, {"which", "screenSpeech"}, {"on", false}})
                              .value_or(Json::object());
    EXPECT_FALSE(switched.value("screenSpeech", true)) << switched.dump();
    EXPECT_TRUE(test_wait::until([&] {
        const Json input = b.command(Json{{"cmd", "meetingChatOpen"}}).value_or(Json::object());
        return input.value("toast", Json()) == Json("已禁止公屏发言");
    })) << "Bob's input refuses once public chat is off";

    ASSERT_TRUE(a.command(Json{{"cmd", "meetingRoomSettings"}, {"entry", 3}}).value_or(Json()).value("ok", false));
    ASSERT_TRUE(a.command(Json{{"cmd", "meetingRoomSettingsLock"}, {"password", "8642"}})
                    .value_or(Json())
                    .value("ok", false));
    EXPECT_TRUE(test_wait::until([&] {
        const auto room = MeetingEndpoints::of(dev()).roomAs(QString::fromStdString(kCode), kA);
        return room && room->value("roomLock", 0) == 1;
    }));
    ASSERT_TRUE(b.command(Json{{"cmd", "meetingLeave"}}).value_or(Json()).value("ok", false));
    EXPECT_TRUE(test_wait::until([&] { return !inTheMediaRoom(kB); }, 20000)) << "leaving leaves the media room";
    EXPECT_TRUE(b.refused(Json{{"cmd", "meetingJoin"}, {"code", kCode}, {"screen", true}}))
        << "a locked meeting takes nobody without its password";
    EXPECT_TRUE(b.refused(Json{{"cmd", "meetingJoin"}, {"code", kCode}, {"password", "1357"}, {"screen", true}}))
        << "nor with a wrong one";
    EXPECT_TRUE(b.refused(Json{{"cmd", "mediaJoin"}, {"room", kCode}, {"mic", false}})) << "nor its media room";
    const std::int64_t beforeReturn = recordedMs(b);
    enterOnScreen(b, false, "8642");
    if (HasFatalFailure())
        return;
    hears(b, 440, 550, "Bob hears the owner again", beforeReturn);
}

// A call's room is its two parties': while Ann and Bob talk, Cat's token request for the call's channel is
// refused and the room lists only the two.
TEST_F(MeetingRightsClientsTest, AnOutsiderGetsNoTokenForARunningCall)
{
    E2eClient &a = client(kA, QStringLiteral("Ann"));
    E2eClient &b = client(kB, QStringLiteral("Bob"));
    E2eClient &c = client(kC, QStringLiteral("Cat"));
    if (const QString reason = withMedia({{&a, 440}, {&b, 550}, {&c, 660}}); !reason.isEmpty())
        GTEST_SKIP() << "the media client does not load here: " << reason.toStdString();
    ASSERT_TRUE(a.command(Json{{"cmd", "callStart"}, {"peer", "ub"}, {"name", "Bob"}, {"mode", 1}}));
    expectState(
        b, QString(), [](const Json &s) { return s.value("call", Json::object()).value("screens", 0) == 1; },
        "B's call screen opens");
    ASSERT_TRUE(b.command(Json{{"cmd", "callAnswer"}}));
    expectState(
        a, QString(), [](const Json &s) { return s.value("call", Json::object()).value("connected", false); },
        "A is connected");
    hears(b, 440, 660, "Bob hears Ann");
    const QList<DevService::Request> asked = dev().requestsFor(QStringLiteral("io-live/api/live/token"));
    ASSERT_FALSE(asked.isEmpty());
    const std::string channel = DevService::paramText(asked.first().params(), "roomName").toStdString();

    const std::optional<Json> outsider =
        c.refused(Json{{"cmd", "mediaJoin"}, {"room", channel}, {"mic", true}, {"toneHz", 660}});
    ASSERT_TRUE(outsider) << "an outsider gets no token for the call";
    EXPECT_NE(outsider->value("error", std::string()).find("无权进入该房间"), std::string::npos)
        << outsider->dump();
    QStringList inTheCall;
    for (const Json &room : MediaRoomServer::of(dev()).rooms()) {
        if (room.value("room", std::string()) != channel)
            continue;
        for (const Json &p : room.value("participants", Json::array()))
            inTheCall << QString::fromStdString(p.value("identity", std::string()));
    }
    inTheCall.sort();
    EXPECT_EQ(inTheCall, (QStringList{kA, kB}));
    ASSERT_TRUE(a.command(Json{{"cmd", "callFinish"}}));
}

} // namespace meeting_rights_clients_test
