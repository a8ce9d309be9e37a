#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>

#include "devservice/call_endpoints.h"
#include "devservice/contact_endpoints.h"
#include "devservice/message_endpoints.h"
#include "tests/e2e/media_two_client_fixture.h"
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
// The drivers' tones are sent at 0.3 of full scale; one heard is within 3 dB of that. The tones are not a
// whole number of cycles per 20 ms (440 Hz: 8.8, 660 Hz: 13.2), so a packet lost or played twice shows.
constexpr double kSentDb = -10.5;
constexpr double kHeardWithinDb = 3;
// What a side says when the peer's link stayed away longer than the media server keeps its place.
constexpr const char *kPeerLinkLost = "对方网络连接已中断，通话结束";

class CallTwoClientTest : public MediaTwoClientTest {
protected:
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
                return energy(last, hz) >= kSentDb - kHeardWithinDb &&
                       energy(last, hz) - energy(last, ownHz) >= kHeardDb;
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
    // The texts of the call record rows (type 13) in `c`'s chat with `peer`, as the rows show them, oldest
    // first.
    static QList<Json> callRowTexts(E2eClient &c, const QString &peer)
    {
        QList<Json> out;
        const Json rows = c.command(Json{{"cmd", "rows"}, {"chat", peer.toStdString()}, {"chatType", 0}})
                              .value_or(Json::object());
        for (const Json &row : rows.value("rows", Json::array())) {
            if (row.value("type", Json()) == Json(13))
                out << row.value("texts", Json::array());
        }
        return out;
    }
    static bool showsText(const QList<Json> &rows, const std::string &text)
    {
        return std::any_of(rows.begin(), rows.end(), [&](const Json &texts) {
            return std::find(texts.begin(), texts.end(), Json(text)) != texts.end();
        });
    }
    // A opens the chat with B, its "+" panel and the call entry, and picks voice on the sheet.
    void callByVoiceFromTheChat(E2eClient &a)
    {
        ASSERT_TRUE(a.command(Json{{"cmd", "chatCallEntry"}}));
        const Json sheet = expectState(
            a, QString(), [](const Json &s) { return s.value("callSheet", Json()).is_array(); },
            "the call sheet shows");
        EXPECT_EQ(sheet.value("callSheet", Json()), (Json{"视频通话", "语音通话", "取消"}));
        ASSERT_TRUE(a.command(Json{{"cmd", "callSheetRow"}, {"row", "callVoice"}}));
    }
    // Waits until `c` shows the peer's camera picture with both cameras on.
    static void expectPeerPicture(E2eClient &c)
    {
        const auto seesPicture = [](const Json &s) {
            const Json video = callOf(s).value("remoteVideo", Json());
            return video.is_object() && video.value("nonBlack", false) && video.value("width", 0) > 0;
        };
        bool met = false;
        const Json s = c.stateWhen(seesPicture, QString(), 20000, &met);
        EXPECT_TRUE(met) << "the peer's picture; last call state: " << callOf(s).dump();
        EXPECT_TRUE(callOf(s).value("cameraOn", false));
        EXPECT_TRUE(callOf(s).value("peerCameraOn", false));
    }
    static bool showsClock(const Json &call)
    {
        for (const Json &text : call.value("texts", Json::array())) {
            const QString shown = QString::fromStdString(text.get<std::string>());
            if (QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d$")).match(shown).hasMatch())
                return true;
        }
        return false;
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
    b.command(Json{{"cmd", "callMedia"}, {"toneHz", 660}});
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
    EXPECT_TRUE(hears(b, 440, 660)) << "B hears A";
    EXPECT_TRUE(hears(a, 660, 440)) << "A hears B";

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

// A video call with pattern cameras: each side sees the other's picture; B's camera off and on again reaches
// A's screen, while the same text from someone else in the room or from the server does not; A's link is cut
// for good: A shows the lost connection and ends, B sees A leave once the
// departure time has passed, and neither side sends a call record or a refusal frame.
TEST_F(CallTwoClientTest, AVideoCallFollowsThePeersCameraAndEndsOnBothSidesWhenOneLinkIsCut)
{
    E2eClient &a = client(kA, QStringLiteral("Ann"));
    E2eClient &b = client(kB, QStringLiteral("Bob"));
    const Json mediaA = a.command(Json{{"cmd", "callMedia"}, {"toneHz", 440}}).value_or(Json::object());
    if (!mediaA.value("available", false))
        GTEST_SKIP() << "the media client does not load here: " << mediaA.value("reason", std::string());
    b.command(Json{{"cmd", "callMedia"}, {"toneHz", 660}});
    a.command(Json{{"cmd", "mountWindow"}});
    b.command(Json{{"cmd", "mountWindow"}});
    MediaRoomServer &server = MediaRoomServer::of(dev());
    server.setDepartureTimeoutMs(1000);

    const std::optional<Json> started =
        a.command(Json{{"cmd", "callStart"}, {"peer", "ub"}, {"name", "Bob"}, {"mode", 2}});
    ASSERT_TRUE(started);
    const QString chanId = QString::fromStdString(started->value("chanId", std::string()));
    expectState(
        b, QString(), [](const Json &s) { return callOf(s).value("screens", 0) == 1; },
        "B's call screen opens");
    const std::optional<Json> answered = b.command(Json{{"cmd", "callAnswer"}});
    ASSERT_TRUE(answered);
    EXPECT_TRUE(answered->value("connected", false));
    expectState(
        a, QString(), [](const Json &s) { return callOf(s).value("connected", false); }, "A is connected");

    for (E2eClient *c : {&a, &b})
        expectPeerPicture(*c);

    // B's camera, off and on: A's screen follows. The time it takes is printed, not asserted.
    for (const bool on : {false, true}) {
        const std::optional<Json> toggled = b.command(Json{{"cmd", "callCamera"}});
        ASSERT_TRUE(toggled);
        EXPECT_EQ(toggled->value("cameraOn", !on), on);
        QElapsedTimer clock;
        clock.start();
        expectState(
            a, QString(), [on](const Json &s) { return callOf(s).value("peerCameraOn", !on) == on; },
            on ? "A sees B's camera on" : "A sees B's camera off");
        std::printf("A saw B's camera %s %lld ms after B's toggle returned\n", on ? "on" : "off",
                    static_cast<long long>(clock.elapsed()));
    }

    // Someone else in the call's room, and the server, say B's camera is off: A believes only B.
    ASSERT_EQ(server.addScripted(
                  {chanId, QStringLiteral("intruder"), QStringLiteral("Bob"), std::nullopt, std::nullopt}),
              std::nullopt);
    // The join comes by the signalling link and data by another: wait until A knows the intruder, or its
    // text would arrive from a sender A cannot name yet.
    expectState(
        a, QString(),
        [](const Json &s) {
            const Json people = s.value("media", Json::object()).value("participants", Json::array());
            return std::any_of(people.begin(), people.end(), [](const Json &p) {
                return p.value("identity", std::string()) == "intruder";
            });
        },
        "A sees the intruder join");
    ASSERT_EQ(server.sendServerData(
                  {{"room", chanId.toStdString()}, {"payload", "closeCamera"}, {"from", "intruder"}}),
              std::nullopt);
    ASSERT_EQ(server.sendServerData({{"room", chanId.toStdString()}, {"payload", "closeCamera"}}),
              std::nullopt);
    const Json afterForged = expectState(
        a, QString(),
        [](const Json &s) {
            const Json data = callOf(s).value("roomData", Json::array());
            return std::count(data.begin(), data.end(),
                              Json{{"from", "intruder"}, {"payload", "closeCamera"}}) == 1 &&
                   std::count(data.begin(), data.end(),
                              Json{{"from", nullptr}, {"payload", "closeCamera"}}) == 1;
        },
        "A receives both forged texts");
    EXPECT_TRUE(callOf(afterForged).value("peerCameraOn", false))
        << "a text from anyone but the peer is ignored";
    EXPECT_TRUE(callOf(afterForged).value("connected", false));
    ASSERT_EQ(server.removeScripted(chanId, QStringLiteral("intruder")), std::nullopt);

    ASSERT_EQ(server.cut(chanId, kA, false), std::nullopt);
    const Json endA = expectState(
        a, QString(),
        [](const Json &s) {
            const Json call = callOf(s);
            return call.value("idle", false) &&
                   call.value("notices", Json::array()).dump().find("通话连接已断开") != std::string::npos;
        },
        "A shows the lost connection and ends");
    const Json reconnects = callOf(endA).value("reconnects", Json::array());
    ASSERT_FALSE(reconnects.empty()) << callOf(endA).dump();
    EXPECT_EQ(reconnects.front(), "reconnecting");
    // B sees A's place given up once the departure time passed: A did not hang up, so B says the link is
    // gone and writes the record of the call, which reaches both chats.
    const Json endB = expectState(
        b, QString(),
        [](const Json &s) {
            const Json call = callOf(s);
            return call.value("idle", false) &&
                   call.value("notices", Json::array()) == Json::array({kPeerLinkLost});
        },
        "B sees A's link lost and ends");
    EXPECT_EQ(callOf(endA).value("notices", Json::array()), Json::array({"通话连接已断开"}));
    EXPECT_EQ(callOf(endA).value("records", Json::array()), Json::array());
    const Json sentByB = callOf(endB).value("records", Json::array());
    ASSERT_EQ(sentByB.size(), 1u) << sentByB.dump();
    const Json inA = expectState(
        a, kB, [](const Json &s) { return callRecordsIn(s).size() == 1; }, "B's record reaches A's chat");
    EXPECT_EQ(callRecordsIn(inA).front().value("type", Json()), Json(4));
    EXPECT_EQ(callRecordsIn(inA).front().value("from", Json()), Json(kB.toStdString()));
    EXPECT_EQ(refusalFrames(), 0);
    EXPECT_TRUE(test_wait::until([&] { return participantsAtTheStandIn() == 0; }, 20000))
        << server.rooms().dump();
}

// The whole way as a user goes, by clicks only: A calls B by voice from their chat ("+", the call entry, the
// sheet's "语音通话"); B's window shows the invitation, B answers, both see the clock and hear each other,
// and B hangs up after two seconds: both screens close and both chats show B's record of the call's length. A
// calls again and B hangs up while it rings: A's screen closes and the chats show the refusal. B then clicks
// that record in its chat and calls A back by voice.
TEST_F(CallTwoClientTest, ACallStartedAndEndedByClicksIsRecordedInBothChats)
{
    E2eClient &a = client(kA, QStringLiteral("Ann"));
    E2eClient &b = client(kB, QStringLiteral("Bob"));
    const Json mediaA = a.command(Json{{"cmd", "callMedia"}, {"toneHz", 440}}).value_or(Json::object());
    if (!mediaA.value("available", false))
        GTEST_SKIP() << "the media client does not load here: " << mediaA.value("reason", std::string());
    b.command(Json{{"cmd", "callMedia"}, {"toneHz", 660}});
    a.command(Json{{"cmd", "mountWindow"}});
    b.command(Json{{"cmd", "mountWindow"}});
    ASSERT_TRUE(a.command(Json{{"cmd", "openScreen"}, {"chat", "ub"}, {"chatType", 0}, {"name", "Bob"}}));

    callByVoiceFromTheChat(a);
    const Json ringing = expectState(
        a, QString(),
        [](const Json &s) {
            return callOf(s).value("screens", 0) == 1 &&
                   callOf(s).value("status", std::string()) == "等待对方接受邀请...";
        },
        "A's call screen waits for B");
    EXPECT_TRUE(callOf(ringing).value("isCaller", false));
    expectState(
        a, QString(), [](const Json &s) { return s.value("callSheet", Json(1)).is_null(); },
        "the sheet goes");
    const Json invited = expectState(
        b, QString(), [](const Json &s) { return callOf(s).value("screens", 0) == 1; },
        "B's call screen opens");
    EXPECT_EQ(callOf(invited).value("status", std::string()), "邀请您语音通话...");
    EXPECT_EQ(callOf(invited).value("peer", std::string()), "ua");

    ASSERT_TRUE(b.command(Json{{"cmd", "click"}, {"label", "接听"}}));
    expectState(
        b, QString(),
        [](const Json &s) { return callOf(s).value("connected", false) && showsClock(callOf(s)); },
        "B shows the clock");
    expectState(
        a, QString(),
        [](const Json &s) { return callOf(s).value("connected", false) && showsClock(callOf(s)); },
        "A shows the clock");
    EXPECT_TRUE(hears(b, 440, 660)) << "B hears A";
    EXPECT_TRUE(hears(a, 660, 440)) << "A hears B";

    expectState(
        b, QString(), [](const Json &s) { return callOf(s).value("duration", 0) >= 2; }, "two seconds pass");
    ASSERT_TRUE(b.command(Json{{"cmd", "click"}, {"label", "挂断"}}));
    const Json endA = expectState(
        a, kB, [](const Json &s) { return callOf(s).value("idle", false) && !callRecordsIn(s).isEmpty(); },
        "A is idle with B's record");
    const Json endB = expectState(
        b, kA, [](const Json &s) { return callOf(s).value("idle", false) && !callRecordsIn(s).isEmpty(); },
        "B is idle with its record");
    EXPECT_EQ(callOf(endA).value("screens", -1), 0);
    EXPECT_EQ(callOf(endB).value("screens", -1), 0);
    ASSERT_EQ(callRecordsIn(endB).size(), 1);
    const Json record = callRecordsIn(endB).front();
    EXPECT_EQ(record.value("from", std::string()), "ub") << "B hung up, so the record is B's";
    EXPECT_EQ(callRecordsIn(endA), QList<Json>{record});
    const std::string length = "聊天时长：" + record.value("time", std::string());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^00:0[2-9]$"))
                    .match(QString::fromStdString(record.value("time", std::string())))
                    .hasMatch())
        << record.dump();
    EXPECT_TRUE(showsText(callRowTexts(a, kB), length)) << callRowTexts(a, kB).size();
    EXPECT_TRUE(showsText(callRowTexts(b, kA), length));

    // Again, and B hangs up while it rings: a refusal.
    callByVoiceFromTheChat(a);
    expectState(
        b, QString(), [](const Json &s) { return callOf(s).value("screens", 0) == 1; }, "B is called again");
    ASSERT_TRUE(b.command(Json{{"cmd", "click"}, {"label", "挂断"}}));
    expectState(
        a, QString(),
        [](const Json &s) { return callOf(s).value("idle", false) && callOf(s).value("screens", -1) == 0; },
        "A's screen closes");
    EXPECT_TRUE(test_wait::until([&] { return showsText(callRowTexts(b, kA), "已拒绝"); })) << "B's chat";
    EXPECT_TRUE(test_wait::until([&] { return showsText(callRowTexts(a, kB), "对方已拒绝"); })) << "A's chat";
    EXPECT_EQ(refusalFrames(), 1);

    // B clicks the refused call's record in its chat: it calls A back, by voice as that call was.
    ASSERT_TRUE(b.command(Json{{"cmd", "openScreen"}, {"chat", "ua"}, {"chatType", 0}, {"name", "Ann"}}));
    expectState(
        b, QString(), [](const Json &s) { return s.value("shownCallRecords", 0) == 2; },
        "B's chat lists both calls");
    const std::optional<Json> tapped = b.command(Json{{"cmd", "callRecordTap"}});
    ASSERT_TRUE(tapped);
    EXPECT_EQ(tapped->value("mode", Json()), Json(1));
    const Json calledBack = expectState(
        b, QString(), [](const Json &s) { return callOf(s).value("screens", 0) == 1; }, "B calls A back");
    EXPECT_EQ(callOf(calledBack).value("peer", std::string()), "ua");
    EXPECT_TRUE(callOf(calledBack).value("isCaller", false));
    const Json invitedA = expectState(
        a, QString(), [](const Json &s) { return callOf(s).value("screens", 0) == 1; }, "A is called");
    EXPECT_EQ(callOf(invitedA).value("status", std::string()), "邀请您语音通话...");
    ASSERT_TRUE(a.command(Json{{"cmd", "click"}, {"label", "挂断"}}));
    expectState(
        b, QString(), [](const Json &s) { return callOf(s).value("idle", false); }, "B's call ends");
    EXPECT_TRUE(test_wait::until([&] { return participantsAtTheStandIn() == 0; }, 20000))
        << MediaRoomServer::of(dev()).rooms().dump();
}

// A video call from a friend's profile, by clicks: "语音通话" on B's profile, "视频通话" on the sheet; once B
// answers, each side sees the other's camera picture; A hangs up and both are idle.
TEST_F(CallTwoClientTest, AVideoCallFromAFriendsProfileShowsEachSideTheOthersCamera)
{
    ContactEndpoints &contacts = ContactEndpoints::of(dev());
    contacts.addUser(Json{{"user_uid", "ua"}, {"nickname", "Ann"}});
    contacts.addUser(Json{{"user_uid", "ub"}, {"nickname", "Bob"}});
    contacts.addFriend(kA, kB);
    contacts.addFriend(kB, kA);
    E2eClient &a = client(kA, QStringLiteral("Ann"));
    E2eClient &b = client(kB, QStringLiteral("Bob"));
    const Json mediaA = a.command(Json{{"cmd", "callMedia"}, {"toneHz", 440}}).value_or(Json::object());
    if (!mediaA.value("available", false))
        GTEST_SKIP() << "the media client does not load here: " << mediaA.value("reason", std::string());
    b.command(Json{{"cmd", "callMedia"}, {"toneHz", 660}});
    a.command(Json{{"cmd", "mountWindow"}});
    b.command(Json{{"cmd", "mountWindow"}});
    expectState(
        a, QString(),
        [](const Json &s) {
            const Json friends = s.value("friends", Json::array());
            return std::find(friends.begin(), friends.end(), Json("ub")) != friends.end();
        },
        "A's friends hold B");

    ASSERT_TRUE(a.command(Json{{"cmd", "openFriendProfile"}, {"uid", "ub"}}));
    ASSERT_TRUE(a.command(Json{{"cmd", "profileCall"}}));
    const Json sheet = expectState(
        a, QString(), [](const Json &s) { return s.value("callSheet", Json()).is_array(); },
        "the call sheet shows");
    EXPECT_EQ(sheet.value("callSheet", Json()), (Json{"视频通话", "语音通话", "取消"}));
    ASSERT_TRUE(a.command(Json{{"cmd", "callSheetRow"}, {"row", "callVideo"}}));
    expectState(
        a, QString(),
        [](const Json &s) {
            return callOf(s).value("screens", 0) == 1 && callOf(s).value("peer", std::string()) == "ub";
        },
        "A's call screen opens");
    expectState(
        b, QString(), [](const Json &s) { return callOf(s).value("screens", 0) == 1; }, "B is called");
    ASSERT_TRUE(b.command(Json{{"cmd", "click"}, {"label", "接听"}}));
    for (E2eClient *c : {&a, &b})
        expectPeerPicture(*c);

    ASSERT_TRUE(a.command(Json{{"cmd", "click"}, {"label", "挂断"}}));
    for (E2eClient *c : {&a, &b}) {
        expectState(
            *c, QString(),
            [](const Json &s) {
                return callOf(s).value("idle", false) && callOf(s).value("screens", -1) == 0;
            },
            "the call ends on both sides");
    }
}

// A link blip during a voice call: B's whole link (signal and media) is down for 3 s, then A's signal link
// alone is reset for 3 s. Each time the side that lost it shows that it reconnects, the call stays connected
// on both sides, and each side hears the other again. Then B's link goes for longer than the media server
// keeps B's place: B says its own connection is lost, A that B's link is gone, and A's record of the call
// reaches both chats.
TEST_F(CallTwoClientTest, ACallOutlastsALinkBlipAndEndsWithARecordWhenTheLinkStaysAway)
{
    MediaRoomServer &server = MediaRoomServer::of(dev());
    // The media server's own window for a lost link while it blips: the client's rejoin comes 3-8 s after a
    // 3 s cut on an idle machine (its attempts are seconds apart), later on a loaded one.
    server.setDepartureTimeoutMs(20000);
    E2eClient &a = client(kA, QStringLiteral("Ann"));
    E2eClient &b = client(kB, QStringLiteral("Bob"));
    const Json mediaA = a.command(Json{{"cmd", "callMedia"}, {"toneHz", 440}}).value_or(Json::object());
    if (!mediaA.value("available", false))
        GTEST_SKIP() << "the media client does not load here: " << mediaA.value("reason", std::string());
    b.command(Json{{"cmd", "callMedia"}, {"toneHz", 660}});
    a.command(Json{{"cmd", "mountWindow"}});
    b.command(Json{{"cmd", "mountWindow"}});
    const std::optional<Json> started =
        a.command(Json{{"cmd", "callStart"}, {"peer", "ub"}, {"name", "Bob"}, {"mode", 1}});
    ASSERT_TRUE(started);
    const QString chanId = QString::fromStdString(started->value("chanId", std::string()));
    expectState(
        b, QString(), [](const Json &s) { return callOf(s).value("screens", 0) == 1; },
        "B's call screen opens");
    ASSERT_TRUE(b.command(Json{{"cmd", "callAnswer"}}));
    expectState(
        a, QString(), [](const Json &s) { return callOf(s).value("connected", false); }, "A is connected");
    ASSERT_TRUE(hears(b, 440, 660));
    ASSERT_TRUE(hears(a, 660, 440));

    struct Blip {
        const char *name;
        const QString &who;
        bool signalOnly;
    };
    const Blip blips[] = {{"B's whole link, 3 s", kB, false}, {"A's signal link, 3 s", kA, true}};
    for (const Blip &blip : blips) {
        SCOPED_TRACE(blip.name);
        E2eClient &lost = blip.who == kA ? a : b;
        const std::size_t before = callOf(lost.state()).value("reconnects", Json::array()).size();
        ASSERT_EQ(server.cut(chanId, blip.who, true, blip.signalOnly, 3000), std::nullopt);
        const Json back = expectState(
            lost, QString(),
            [&](const Json &s) {
                const Json reconnects = callOf(s).value("reconnects", Json::array());
                return reconnects.size() >= before + 2 && reconnects.back() == "reconnected";
            },
            "the side that lost its link reconnects");
        EXPECT_EQ(callOf(back).value("reconnects", Json::array())[before], "reconnecting")
            << "it showed it reconnects";
        for (E2eClient *side : {&a, &b})
            EXPECT_TRUE(callOf(side->state()).value("connected", false)) << "the call goes on";
        EXPECT_TRUE(hears(b, 440, 660)) << "B hears A again";
        EXPECT_TRUE(hears(a, 660, 440)) << "A hears B again";
    }
    EXPECT_TRUE(callOf(a.state()).value("notices", Json::array()).empty());
    EXPECT_TRUE(callOf(b.state()).value("notices", Json::array()).empty());

    // Away for good: B is told not to come back; A's side gives B's place up after the departure time.
    // A short window for the link that stays away, so the wait for its end is short too.
    server.setDepartureTimeoutMs(3000);
    ASSERT_EQ(server.cut(chanId, kB, false), std::nullopt);
    const Json endB = expectState(
        b, QString(), [](const Json &s) { return callOf(s).value("idle", false); }, "B ends");
    EXPECT_EQ(callOf(endB).value("notices", Json::array()), Json::array({"通话连接已断开"}));
    const Json endA = expectState(
        a, QString(), [](const Json &s) { return callOf(s).value("idle", false); }, "A ends");
    EXPECT_EQ(callOf(endA).value("notices", Json::array()), Json::array({kPeerLinkLost}));
    const Json inB = expectState(
        b, kA, [](const Json &s) { return callRecordsIn(s).size() == 1; }, "A's record reaches B's chat");
    const Json inA = expectState(
        a, kB, [](const Json &s) { return callRecordsIn(s).size() == 1; }, "and A's own");
    EXPECT_EQ(callRecordsIn(inB), callRecordsIn(inA));
    EXPECT_EQ(callRecordsIn(inA).front().value("type", Json()), Json(4));
    EXPECT_EQ(callRecordsIn(inA).front().value("from", Json()), Json(kA.toStdString()));
    EXPECT_EQ(refusalFrames(), 0);
    EXPECT_TRUE(test_wait::until([&] { return participantsAtTheStandIn() == 0; }, 20000))
        << server.rooms().dump();
}

} // namespace call_two_client_test
