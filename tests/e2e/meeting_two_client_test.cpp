#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include "devservice/meeting_endpoints.h"
#include "tests/e2e/media_two_client_fixture.h"
#include "tests/support/e2e_client.h"
#include "tests/support/wait_until.h"

namespace meeting_two_client_test {

using namespace two_client;

const QString kA = QStringLiteral("ua");
const QString kB = QStringLiteral("ub");
const QString kC = QStringLiteral("uc");
const std::string kCode = "20261216";

Json meetingOf(const Json &state)
{
    return state.value("meeting", Json::object());
}

bool lists(const Json &list, const std::string &id)
{
    for (const Json &entry : list) {
        if (entry == Json(id))
            return true;
    }
    return false;
}

class MeetingTwoClientTest : public MediaTwoClientTest {
protected:
    // A and B on the real media client, each with its tone; the reason when the client does not load here.
    QString withMedia(E2eClient &a, E2eClient &b)
    {
        const Json mediaA = a.command(Json{{"cmd", "callMedia"}, {"toneHz", 440}}).value_or(Json::object());
        if (!mediaA.value("available", false))
            return QString::fromStdString(mediaA.value("reason", std::string("no answer")));
        b.command(Json{{"cmd", "callMedia"}, {"toneHz", 550}});
        return {};
    }
    // A opens the meeting kCode and B joins it; both rooms are ready.
    void openAndJoin(E2eClient &a, E2eClient &b)
    {
        const std::optional<Json> opened = a.command(Json{{"cmd", "meetingOpen"}, {"code", kCode}});
        ASSERT_TRUE(opened && opened->value("ok", false)) << (opened ? opened->dump() : std::string());
        meetingWhen(
            a, [](const Json &m) { return m.value("ready", false); }, "A's room is ready");
        const std::optional<Json> joined = b.command(Json{{"cmd", "meetingJoin"}, {"code", kCode}});
        ASSERT_TRUE(joined && joined->value("ok", false)) << (joined ? joined->dump() : std::string());
        meetingWhen(
            b, [](const Json &m) { return m.value("ready", false); }, "B's room is ready");
    }
    // Whether the devservice's media room has A's microphone muted (`muted`) or sounding.
    bool aMuted(bool muted)
    {
        for (const Json &room : MediaRoomServer::of(dev()).rooms()) {
            for (const Json &p : room.value("participants", Json::array())) {
                if (p.value("identity", std::string()) != kA.toStdString())
                    continue;
                for (const Json &track : p.value("tracks", Json::array())) {
                    if (track.value("kind", std::string()) == "audio")
                        return track.value("muted", !muted) == muted;
                }
            }
        }
        return false;
    }
    // The kinds of the tracks `identity` publishes at the devservice's media room.
    QStringList tracksOf(const QString &identity)
    {
        QStringList kinds;
        for (const Json &room : MediaRoomServer::of(dev()).rooms()) {
            for (const Json &p : room.value("participants", Json::array())) {
                if (p.value("identity", std::string()) != identity.toStdString())
                    continue;
                for (const Json &track : p.value("tracks", Json::array()))
                    kinds << QString::fromStdString(track.value("kind", std::string()));
            }
        }
        return kinds;
    }
};

// Ann opens a meeting and Bob joins it by its code, as new users would, each client on the real media
// client through the devservice's media room. Ann sees Bob alone in her audience, Bob sees the owner in;
// Ann's tone makes the media server report her speaking and Bob's owner mark lights. Only the owner's
// microphone is published. Bob leaves: Ann's audience empties. Bob comes back, Ann ends the meeting: Bob's
// room closes with "会议已关闭".
TEST_F(MeetingTwoClientTest, AnOpenedMeetingIsJoinedHeardLeftAndEndedForEveryone)
{
    E2eClient &a = client(kA, QStringLiteral("Ann"));
    E2eClient &b = client(kB, QStringLiteral("Bob"));
    if (const QString reason = withMedia(a, b); !reason.isEmpty())
        GTEST_SKIP() << "the media client does not load here: " << reason.toStdString();
    openAndJoin(a, b);
    if (HasFatalFailure())
        return;

    meetingWhen(
        a, [](const Json &m) { return m.value("audience", Json::array()) == Json::array({"ub"}); },
        "A's audience is B alone");
    const Json atB = meetingWhen(
        b, [](const Json &m) { return m.value("inRoom", Json()) == Json(1); }, "B sees the owner in");
    EXPECT_FALSE(atB.value("owner", true));
    EXPECT_EQ(atB.value("audience", Json()), Json::array({"ub"})) << "B's audience is B, first";

    // The media server reports changes only, and A has spoken since before B came: A's microphone button
    // twice makes A fall silent and speak again.
    ASSERT_TRUE(a.command(Json{{"cmd", "meetingMic"}}).value_or(Json()).value("ok", false));
    EXPECT_FALSE(meetingOf(a.state()).value("micOn", true));
    ASSERT_TRUE(test_wait::until([&] { return aMuted(true); }, 10000));
    MediaRoomServer::of(dev()).reportSpeakers(); // a round that hears A silent
    ASSERT_TRUE(a.command(Json{{"cmd", "meetingMic"}}).value_or(Json()).value("ok", false));
    meetingWhen(
        b, [](const Json &m) { return lists(m.value("speakingSeen", Json::array()), "ua"); },
        "B's owner mark lights while A's tone plays");
    // And what B hears: A's tone (440 Hz) in B's loudspeaker, well above B's own (550 Hz, not published).
    bool heard = false;
    const Json heardAtB = b.stateWhen(
        [](const Json &state) {
            const Json energy = state.value("media", Json::object()).value("energy", Json::object());
            return energy.value("440", -200.0) > -30 && energy.value("440", -200.0) - energy.value("550", -200.0) >= 30;
        },
        QString(), 20000, &heard);
    EXPECT_TRUE(heard) << "B hears A; last media state: " << heardAtB.value("media", Json()).dump();
    EXPECT_EQ(tracksOf(kA), QStringList{QStringLiteral("audio")}) << "the owner's microphone is published";
    EXPECT_TRUE(tracksOf(kB).isEmpty()) << "a participant without a seat publishes nothing";
    EXPECT_TRUE(meetingOf(a.state()).value("micPublished", false));
    EXPECT_FALSE(meetingOf(b.state()).value("micPublished", true));

    const std::optional<Json> left = b.command(Json{{"cmd", "meetingLeave"}});
    ASSERT_TRUE(left && left->value("ok", false)) << (left ? left->dump() : std::string());
    meetingWhen(
        b, [](const Json &m) { return !m.value("running", true); }, "B's room is gone");
    meetingWhen(
        a, [](const Json &m) { return m.value("audience", Json()) == Json::array(); },
        "A's audience is empty");

    ASSERT_TRUE(b.command(Json{{"cmd", "meetingJoin"}, {"code", kCode}}).value_or(Json()).value("ok", false));
    meetingWhen(
        a, [](const Json &m) { return m.value("audience", Json::array()) == Json::array({"ub"}); },
        "B is back in A's audience");
    const std::optional<Json> ended = a.command(Json{{"cmd", "meetingEnd"}});
    ASSERT_TRUE(ended && ended->value("ok", false)) << (ended ? ended->dump() : std::string());
    const Json closedB = meetingWhen(
        b,
        [](const Json &m) {
            return !m.value("running", true) && lists(m.value("toasts", Json::array()), "会议已关闭");
        },
        "B's room closes with the notice");
    EXPECT_EQ(closedB.value("rooms", 0), 2);
    meetingWhen(
        a, [](const Json &m) { return !m.value("running", true); }, "A's room is gone");
    EXPECT_TRUE(test_wait::until(
        [&] {
            int n = 0;
            for (const Json &room : MediaRoomServer::of(dev()).rooms())
                n += int(room.value("participants", Json::array()).size());
            return n == 0;
        },
        20000))
        << MediaRoomServer::of(dev()).rooms().dump();
    // Every client went in order: B let go by the server as its leave route answered, then both as the
    // meeting ended; none lost its signal link (the server would have kept its place for the departure time).
    EXPECT_EQ(departuresFrom(kCode),
              "ub:no longer admitted, ua:room closed by the server, ub:room closed by the server");
}

bool hasLine(const Json &meeting, std::int64_t msgType, const std::string &userId,
             const std::string &content = {})
{
    for (const Json &line : meeting.value("chat", Json::array())) {
        if (line.value("msgType", -1) == msgType && line.value("userId", std::string()) == userId &&
            (content.empty() || line.value("content", std::string()) == content))
            return true;
    }
    return false;
}

// Data messages between the clients of one meeting: B's entrance reaches A; a kick forged by a plain
// participant (a third client in the media room, without a seat or a role) leaves B in; the same kick from
// the owner's controller sends B out, and B's leave reaches the service.
// Both on the room screen: Bob minimises his meeting and brings it back, still in the one room; Bob's leave
// dialog takes only Bob out (Ann's meeting runs on, her audience empties); Ann's ends the meeting.
TEST_F(MeetingTwoClientTest, OnTheScreenAParticipantsLeaveDialogLeavesAndTheOwnersEnds)
{
    E2eClient &a = client(kA, QStringLiteral("Ann"));
    E2eClient &b = client(kB, QStringLiteral("Bob"));
    if (const QString reason = withMedia(a, b); !reason.isEmpty())
        GTEST_SKIP() << "the media client does not load here: " << reason.toStdString();
    const std::optional<Json> opened =
        a.command(Json{{"cmd", "meetingOpen"}, {"code", kCode}, {"screen", true}});
    ASSERT_TRUE(opened && opened->value("ok", false)) << (opened ? opened->dump() : std::string());
    meetingWhen(
        a, [](const Json &m) { return m.value("ready", false); }, "A's room is ready");
    const std::optional<Json> joined =
        b.command(Json{{"cmd", "meetingJoin"}, {"code", kCode}, {"screen", true}});
    ASSERT_TRUE(joined && joined->value("ok", false)) << (joined ? joined->dump() : std::string());
    const Json atB = meetingWhen(
        b, [](const Json &m) { return m.value("ready", false) && m.value("inRoom", Json()) == Json(1); },
        "B's room is ready and sees the owner");
    const Json screenB = atB.value("screen", Json());
    ASSERT_TRUE(screenB.is_object()) << atB.dump();
    EXPECT_FALSE(screenB.value("micShown", true)) << "B holds no seat";
    EXPECT_FALSE(screenB.value("closeShown", true));
    EXPECT_EQ(screenB.value("seats", Json()).size(), 8u);
    meetingWhen(
        a,
        [](const Json &m) {
            return m.value("screen", Json::object()).value("count", std::string()) == "1人" &&
                   m.value("screen", Json::object()).value("closeShown", false);
        },
        "A's screen counts B and shows the close control");

    ASSERT_TRUE(b.command(Json{{"cmd", "meetingMinimize"}}).value_or(Json()).value("ok", false));
    meetingWhen(
        b,
        [](const Json &m) {
            return m.value("minimized", false) && m.value("screens", -1) == 0 &&
                   m.value("window", Json()).is_object();
        },
        "B's meeting floats");
    ASSERT_TRUE(b.command(Json{{"cmd", "meetingRestore"}}).value_or(Json()).value("ok", false));
    const Json restored = meetingWhen(
        b,
        [](const Json &m) {
            return !m.value("minimized", true) && m.value("screens", -1) == 1 &&
                   m.value("window", Json()).is_null();
        },
        "B's screen is back");
    EXPECT_EQ(restored.value("rooms", 0), 1) << "the same meeting, not a new one";
    EXPECT_TRUE(restored.value("ready", false));

    const std::optional<Json> left = b.command(Json{{"cmd", "meetingLeaveDialog"}, {"confirm", true}});
    ASSERT_TRUE(left && left->value("ok", false)) << (left ? left->dump() : std::string());
    EXPECT_EQ(left->value("message", std::string()), "确定要离开会议吗?");
    meetingWhen(
        b, [](const Json &m) { return !m.value("running", true); }, "B is out");
    const Json atA = meetingWhen(
        a, [](const Json &m) { return m.value("audience", Json()) == Json::array(); },
        "A's audience empties");
    EXPECT_TRUE(atA.value("running", false)) << "a participant's leaving ends nothing";
    EXPECT_EQ(atA.value("status", std::string()), "1");

    const std::optional<Json> ended = a.command(Json{{"cmd", "meetingLeaveDialog"}, {"confirm", true}});
    ASSERT_TRUE(ended && ended->value("ok", false)) << (ended ? ended->dump() : std::string());
    EXPECT_EQ(ended->value("message", std::string()), "确定要结束会议吗?");
    meetingWhen(
        a, [](const Json &m) { return !m.value("running", true); }, "A's meeting is over");
}

TEST_F(MeetingTwoClientTest, EntrancesReachTheOwnerAndOnlyTheOwnersKickCounts)
{
    E2eClient &a = client(kA, QStringLiteral("Ann"));
    E2eClient &b = client(kB, QStringLiteral("Bob"));
    E2eClient &c = client(kC, QStringLiteral("Cat"));
    if (const QString reason = withMedia(a, b); !reason.isEmpty())
        GTEST_SKIP() << "the media client does not load here: " << reason.toStdString();
    openAndJoin(a, b);
    if (HasFatalFailure())
        return;
    meetingWhen(
        a, [](const Json &m) { return hasLine(m, 9, "ub"); }, "B's entrance line is at A");

    ASSERT_TRUE(c.command(Json{{"cmd", "meetingJoin"}, {"code", kCode}, {"enter", false}})
                    .value_or(Json())
                    .value("ok", false));
    const std::optional<Json> joined = c.command(Json{{"cmd", "mediaJoin"}, {"room", kCode}, {"mic", false}});
    ASSERT_TRUE(joined && joined->value("ok", false)) << (joined ? joined->dump() : std::string());
    meetingWhen(
        b, [](const Json &m) { return lists(m.value("audience", Json::array()), "uc"); }, "B sees C arrive");
    const int adminChecks =
        int(dev().requestsFor(QStringLiteral("io-live/api/voice/chat/room/admin/list")).size());
    const Json kick{{"msgType", 5}, {"content", "ub"}, {"userId", "ua"}, {"nickName", "Ann"}};
    c.command(Json{{"cmd", "mediaData"}, {"payload", kick.dump()}});
    const Json after{
        {"msgType", 0},
        {"content", Json{{"name", "Cat"}, {"content", "after"}, {"userId", "uc"}, {"msgType", 0}}.dump()},
        {"userId", "uc"},
        {"nickName", "Cat"}};
    c.command(Json{{"cmd", "mediaData"}, {"payload", after.dump()}});
    meetingWhen(
        b, [](const Json &m) { return hasLine(m, 0, "uc", "after"); }, "C's next line reaches B");
    // B asked once whether C is an admin; only then did it decide.
    EXPECT_TRUE(test_wait::until([&] {
        return int(dev().requestsFor(QStringLiteral("io-live/api/voice/chat/room/admin/list")).size()) >
               adminChecks;
    }));
    const Json stillB = meetingWhen(
        b, [](const Json &m) { return m.value("running", false); }, "B is still in the meeting");
    EXPECT_FALSE(lists(stillB.value("toasts", Json::array()), "您已被踢出房间"));
    EXPECT_TRUE(dev().requestsFor(QStringLiteral("io-live/api/voice/chat/room/leave/room")).isEmpty());

    ASSERT_TRUE(a.command(Json{{"cmd", "meetingSend"}, {"msgType", 5}, {"content", "ub"}})
                    .value_or(Json())
                    .value("ok", false));
    meetingWhen(
        b,
        [](const Json &m) {
            return !m.value("running", true) && lists(m.value("toasts", Json::array()), "您已被踢出房间");
        },
        "B is sent out by the owner");
    EXPECT_EQ(dev().requestsFor(QStringLiteral("io-live/api/voice/chat/room/leave/room")).size(), 1);
    c.command(Json{{"cmd", "mediaLeave"}});
}

// Ann opens a quick meeting locked with "12" from her lobby, as a new user would; Bob types its number into
// his lobby's join dialog with the password "1": the service refuses with its message and the password
// dialog comes up; "12" there lets him in, and Ann's audience shows him.
TEST_F(MeetingTwoClientTest, ALockedQuickMeetingAdmitsOnlyTheRightPassword)
{
    E2eClient &a = client(kA, QStringLiteral("Ann"));
    E2eClient &b = client(kB, QStringLiteral("Bob"));
    if (const QString reason = withMedia(a, b); !reason.isEmpty())
        GTEST_SKIP() << "the media client does not load here: " << reason.toStdString();
    // The answer of a command that must succeed.
    const auto ok = [](E2eClient &c, const Json &cmd) {
        const std::optional<Json> answer = c.command(cmd);
        EXPECT_TRUE(answer && answer->value("ok", false)) << cmd.dump();
        return answer.value_or(Json::object());
    };
    const QString joinPath = QStringLiteral("io-live/api/voice/chat/room/join/room");

    ok(a, Json{{"cmd", "lobbyOpen"}});
    const Json quick =
        ok(a, Json{{"cmd", "quickMeetingOpen"}}).value("meetingPages", Json::object()).value("quick", Json());
    ASSERT_TRUE(quick.is_object());
    const std::string number = quick.value("number", std::string());
    ASSERT_EQ(number.size(), 8u);
    ok(a, Json{{"cmd", "meetingFormFill"}, {"password", "12"}});
    const Json done = ok(a, Json{{"cmd", "meetingFormDone"}});
    EXPECT_TRUE(done.value("meetingPages", Json::object()).value("quick", Json(1)).is_null())
        << "the room took the page's place";
    const Json atA = a.state();
    EXPECT_EQ(atA.value("lobby", Json::object()).value("room", Json()),
              (Json{{"code", number}, {"owner", true}}))
        << atA.value("lobby", Json()).dump();
    meetingWhen(
        a, [](const Json &m) { return m.value("ready", false); }, "Ann's room is ready");
    const std::optional<Json> record = MeetingEndpoints::of(dev()).roomAs(QString::fromStdString(number), kA);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->value("roomLock", Json()), Json(1));

    ok(b, Json{{"cmd", "lobbyOpen"}});
    const Json refused = ok(b, Json{{"cmd", "lobbyJoin"}, {"number", " " + number + " "}, {"password", "1"}});
    // The dialog and the refusal's toast come from one answer but reach the state apart: wait for both.
    const Json asked = b.stateWhen([](const Json &s) {
        const Json lobby = s.value("lobby", Json::object());
        return lobby.value("passwordDialog", false) && toasted(lobby, "请输入会议密码");
    });
    ASSERT_TRUE(asked["lobby"].value("passwordDialog", false)) << refused.dump();
    EXPECT_TRUE(toasted(asked["lobby"], "请输入会议密码")) << "the service's refusal is shown";
    EXPECT_TRUE(asked["lobby"]["room"].is_null()) << "a wrong password admits no one";
    const QList<DevService::Request> first = dev().requestsFor(joinPath);
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0].params()["roomCode"], Json(number));
    EXPECT_EQ(first[0].params()["roomPassword"], Json("1"));

    ok(b, Json{{"cmd", "lobbyPassword"}, {"password", "12"}});
    const Json inside = b.stateWhen(
        [](const Json &s) { return s.value("lobby", Json::object()).value("room", Json()).is_object(); });
    EXPECT_EQ(inside["lobby"]["room"], (Json{{"code", number}, {"owner", false}})) << inside.dump();
    EXPECT_EQ(dev().requestsFor(joinPath).last().params()["roomPassword"], Json("12"));
    meetingWhen(
        a, [](const Json &m) { return m.value("audience", Json::array()) == Json::array({"ub"}); },
        "Ann's audience shows Bob");
}

namespace meeting_chat_two_client {

// The chat lines of a meeting state with this kind and content.
bool hasLine(const Json &meeting, std::int64_t kind, const std::string &content, const std::string &name = {})
{
    for (const Json &line : meeting.value("chat", Json::array())) {
        if (line.value("msgType", -1) == kind && line.value("content", std::string()) == content &&
            (name.empty() || line.value("name", std::string()) == name))
            return true;
    }
    return false;
}

} // namespace meeting_chat_two_client

// Ann writes in her meeting and Bob reads it under her name; her picture reaches him too. Ann turns public
// chat off at the service and tells the room: Bob's lines go with the reload and his pill is refused.
TEST_F(MeetingTwoClientTest, ChatLinesReachTheOtherClientUntilPublicChatIsTurnedOff)
{
    using meeting_chat_two_client::hasLine;
    E2eClient &a = client(kA, QStringLiteral("Ann"));
    E2eClient &b = client(kB, QStringLiteral("Bob"));
    if (const QString reason = withMedia(a, b); !reason.isEmpty())
        GTEST_SKIP() << "the media client does not load here: " << reason.toStdString();
    openAndJoin(a, b);
    if (HasFatalFailure())
        return;

    ASSERT_TRUE(
        a.command(Json{{"cmd", "meetingChatSend"}, {"content", "你好"}}).value_or(Json()).value("ok", false));
    meetingWhen(
        b, [](const Json &m) { return hasLine(m, 0, "你好", "Ann"); }, "B shows A's line under A's name");

    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("chat.png"));
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(picture));
    const Json sent = a.command(Json{{"cmd", "meetingChatPicture"}, {"path", picture.toStdString()}})
                          .value_or(Json::object());
    ASSERT_TRUE(sent.value("ok", false)) << sent.dump();
    const std::string url = sent.value("url", std::string());
    ASSERT_FALSE(url.empty());
    meetingWhen(
        b, [&](const Json &m) { return hasLine(m, 16, url); }, "B shows A's picture");

    ASSERT_TRUE(
        MeetingEndpoints::of(dev()).changeRoom(QString::fromStdString(kCode), Json{{"screenSpeech", "2"}}));
    ASSERT_TRUE(a.command(Json{{"cmd", "meetingSend"}, {"msgType", 13}, {"content", ""}})
                    .value_or(Json())
                    .value("ok", false));
    meetingWhen(
        b, [](const Json &m) { return m.value("chat", Json::array()).empty(); }, "B's lines are gone");
    const Json opened = b.command(Json{{"cmd", "meetingChatOpen"}}).value_or(Json::object());
    EXPECT_FALSE(opened.value("opened", true));
    EXPECT_EQ(opened.value("toast", Json()), Json("已禁止公屏发言"));
}

// The seated owner's link blips: first the whole link (signal and media) for 3 s, then the signal link alone
// for 3 s. Each time the owner's room shows that it reconnects and comes back, the meeting runs on at both,
// and Bob hears the owner's tone again. Then the owner's link stays away: the owner's room says its
// connection is lost, and Bob's room lets the owner go once the media server gives the place up.
TEST_F(MeetingTwoClientTest, TheSeatedOwnerOutlastsALinkBlipAndGoesWhenTheLinkStaysAway)
{
    MediaRoomServer &server = MediaRoomServer::of(dev());
    // The media server's own window for a lost link while it blips: the client's rejoin comes 3-8 s after a
    // 3 s cut on an idle machine (its attempts are seconds apart), later on a loaded one.
    server.setDepartureTimeoutMs(20000);
    E2eClient &a = client(kA, QStringLiteral("Ann"));
    E2eClient &b = client(kB, QStringLiteral("Bob"));
    if (const QString reason = withMedia(a, b); !reason.isEmpty())
        GTEST_SKIP() << "the media client does not load here: " << reason.toStdString();
    openAndJoin(a, b);
    if (HasFatalFailure())
        return;
    const auto media = [](E2eClient &c) {
        return c.command(Json{{"cmd", "media"}}).value_or(Json::object()).value("media", Json::object());
    };
    const auto bHearsA = [&] {
        Json last;
        const bool heard = test_wait::until(
            [&] {
                last = media(b);
                const Json energy = last.value("energy", Json::object());
                // Sent at 0.3 of full scale (-10.5 dB): heard within 3 dB of it, 440 Hz being no whole
                // number of cycles per 20 ms.
                return energy.value("440", -200.0) >= -13.5 &&
                       energy.value("440", -200.0) - energy.value("550", -200.0) >= 30;
            },
            20000);
        EXPECT_TRUE(heard) << "B hears A; last media state: " << last.dump();
    };
    const auto bSeesA = [&](const Json &m) {
        for (const Json &p : m.value("participants", Json::array())) {
            if (p.value("identity", std::string()) == kA.toStdString())
                return true;
        }
        return false;
    };
    bHearsA();
    QString room;
    for (const Json &r : server.rooms())
        room = QString::fromStdString(r.value("room", std::string()));
    ASSERT_FALSE(room.isEmpty());

    for (const bool signalOnly : {false, true}) {
        SCOPED_TRACE(signalOnly ? "the signal link, 3 s" : "the whole link, 3 s");
        ASSERT_EQ(server.cut(room, kA, true, signalOnly, 3000), std::nullopt);
        meetingWhen(
            a, [](const Json &m) { return m.value("reconnecting", false); }, "A's room shows it reconnects");
        meetingWhen(
            a, [](const Json &m) { return m.value("running", false) && !m.value("reconnecting", true); },
            "A's room is back");
        EXPECT_TRUE(meetingOf(b.state()).value("running", false));
        bHearsA();
        EXPECT_TRUE(bSeesA(media(b)));
    }
    EXPECT_FALSE(lists(meetingOf(a.state()).value("toasts", Json::array()), "会议连接已断开"));

    // A short window for the link that stays away, so the wait for its end is short too.
    server.setDepartureTimeoutMs(3000);
    ASSERT_EQ(server.cut(room, kA, false), std::nullopt);
    meetingWhen(
        a, [](const Json &m) { return lists(m.value("toasts", Json::array()), "会议连接已断开"); },
        "A's room says its connection is lost");
    EXPECT_TRUE(test_wait::until([&] { return !bSeesA(media(b)); }, 20000))
        << "B's room lets A go after the departure time";
}

} // namespace meeting_two_client_test
