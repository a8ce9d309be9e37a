// Calls and meetings on one machine: client processes (the client driver, on the real media client) join one
// room of the devservice's media room with tokens of its token route, publish a tone as their microphone
// and record what they hear. No sound device and no sound server are used.
#include <QElapsedTimer>
#include <QFile>

#include <sys/resource.h>

#include <cstdio>

#include "devservice/media/rtc_engine.h"
#include "devservice/media_rights.h"
#include "tests/e2e/media_two_client_fixture.h"

namespace media_room_clients_test {

using two_client::q;

namespace {

// How far above the quiet level a tone that is heard must be.
constexpr double kHeardDb = 30;
// The drivers' tones are sent at 0.3 of full scale; one heard is within 3 dB of that. None of the tones heard
// here is a whole number of cycles per 20 ms (440 Hz: 8.8, 660 Hz: 13.2, 770 Hz: 15.4, 880 Hz: 17.6), so a
// packet lost or played twice shows.
constexpr double kSentDb = -10.5;
constexpr double kHeardWithinDb = 3;

class MediaRoomClientsTest : public two_client::MediaTwoClientTest {
protected:
    void SetUp() override
    {
        MediaTwoClientTest::SetUp();
        getrusage(RUSAGE_SELF, &m_usageStart);
        m_wall.start();
    }

    void TearDown() override
    {
        MediaTwoClientTest::TearDown();
        // Nothing of the engine is left once it stopped: no pipeline, no thread.
        EXPECT_EQ(devservice::media::RtcEngine::livePipelinesInProcess(), 0);
        EXPECT_EQ(devservice::media::RtcEngine::liveThreadsInProcess(), 0);
    }

    MediaRoomServer &server() { return MediaRoomServer::of(dev()); }

    static Json media(E2eClient &c)
    {
        // An object always: a driver that did not answer shows as an empty state.
        const Json answer = c.command(Json{{"cmd", "media"}}).value_or(Json::object());
        const auto it = answer.find("media");
        return it != answer.end() && it->is_object() ? *it : Json::object();
    }

    // Asks the driver for its media state until `holds`; fails naming `what` when it never did.
    static Json mediaWhen(E2eClient &c, const std::function<bool(const Json &)> &holds, const char *what,
                          int boundMs = 20000)
    {
        Json last = Json::object();
        const bool met = test_wait::until(
            [&] {
                last = media(c);
                return holds(last);
            },
            boundMs);
        EXPECT_TRUE(met) << what << "; last media state: " << last.dump();
        return last;
    }

    static double energy(const Json &media, int hz)
    {
        return media.value("energy", Json::object()).value(std::to_string(hz), -200.0);
    }

    // Whether the client's last speaker report names `identity`.
    static bool speaks(const Json &media, const QString &identity)
    {
        for (const Json &s : media.value("speakers", Json::array())) {
            if (q(s.value("identity", Json())) == identity)
                return true;
        }
        return false;
    }

    static bool sees(const Json &media, const QString &identity)
    {
        for (const Json &p : media.value("participants", Json::array())) {
            if (q(p.value("identity", Json())) == identity)
                return true;
        }
        return false;
    }

    static std::optional<Json> publicationOf(const Json &media, const QString &identity)
    {
        const Json pubs = media.value("publications", Json::object());
        const auto it = pubs.find(identity.toStdString());
        if (it == pubs.end() || !it->is_array() || it->empty())
            return std::nullopt;
        return (*it)[0];
    }

    // The participant `identity` as the room's control route shows it; null when it is not in `room`.
    static const Json *participantOf(const Json &rooms, const QString &identity)
    {
        for (const Json &room : rooms) {
            const auto list = room.find("participants");
            if (list == room.end() || !list->is_array())
                continue;
            for (const Json &p : *list) {
                if (q(p.value("identity", Json())) == identity)
                    return &p;
            }
        }
        return nullptr;
    }

    static int forwardingCount(const Json &rooms)
    {
        int n = 0;
        for (const Json &room : rooms) {
            for (const Json &p : room.value("participants", Json::array()))
                n += int(p.value("forwarding", Json::array()).size());
        }
        return n;
    }

    // How many of the tracks of `from` go to `to`.
    int streams(const QString &from, const QString &to)
    {
        const Json rooms = server().rooms();
        const Json *sender = participantOf(rooms, from);
        const Json *receiver = participantOf(rooms, to);
        int n = 0;
        for (const Json &track : sender ? sender->value("tracks", Json::array()) : Json::array()) {
            for (const Json &f : receiver ? receiver->value("forwarding", Json::array()) : Json::array())
                n += f.value("trackSid", std::string()) == track.value("sid", std::string()) ? 1 : 0;
        }
        return n;
    }

    // The packets sent so far to `to` of the tracks of `from`.
    std::uint64_t packetsOut(const QString &from, const QString &to)
    {
        const Json rooms = server().rooms();
        const Json *sender = participantOf(rooms, from);
        const Json *receiver = participantOf(rooms, to);
        if (!sender || !receiver)
            return 0;
        std::uint64_t n = 0;
        for (const Json &track : sender->value("tracks", Json::array())) {
            for (const Json &f : receiver->value("forwarding", Json::array())) {
                if (f.value("trackSid", std::string()) == track.value("sid", std::string()))
                    n += f.value("packetsOut", std::uint64_t(0));
            }
        }
        return n;
    }

    // Waits until the driver has recorded `ms` more of what it hears.
    static Json afterMoreRecorded(E2eClient &c, int ms)
    {
        const std::int64_t from = media(c).value("recordedMs", std::int64_t(0));
        return mediaWhen(
            c, [&](const Json &m) { return m.value("recordedMs", std::int64_t(0)) >= from + ms; },
            "more was recorded");
    }

    void printCpu(const char *what)
    {
        rusage now{};
        getrusage(RUSAGE_SELF, &now);
        auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
        const double cpu = seconds(now.ru_utime) - seconds(m_usageStart.ru_utime) + seconds(now.ru_stime) -
                           seconds(m_usageStart.ru_stime);
        const double minutes = double(m_wall.elapsed()) / 60000.0;
        std::printf("%s: the devservice's process used %.1f CPU-s in %.1f s (%.1f CPU-s per minute)\n", what,
                    cpu, minutes * 60, minutes > 0 ? cpu / minutes : 0.0);
        std::fflush(stdout);
    }

    E2eClient &joined(const QString &uid, const QString &name, int toneHz, bool mic = true)
    {
        E2eClient &c = client(uid, name);
        // A room of no meeting, live or call: opened to each client by the control side.
        MediaRights::of(dev()).grant(QStringLiteral("room-1"), {uid});
        c.command(Json{{"cmd", "mediaJoin"}, {"room", "room-1"}, {"mic", mic}, {"toneHz", toneHz}}, 30000);
        return c;
    }

private:
    rusage m_usageStart{};
    QElapsedTimer m_wall;
};

} // namespace

// A call: Bob hears Ann's tone while her microphone is on and not while it is muted or he unsubscribed; her
// leaving reaches him and frees her connections.
TEST_F(MediaRoomClientsTest, ACallCarriesTheToneAndFollowsMuteSubscriptionAndLeave)
{
    const QString ann = QStringLiteral("ua");
    const QString bob = QStringLiteral("ub");
    E2eClient &a = joined(ann, QStringLiteral("Ann"), 440);
    E2eClient &b = joined(bob, QStringLiteral("Bob"), 660, false);
    mediaWhen(
        a, [&](const Json &m) { return sees(m, bob); }, "Ann sees Bob");
    QElapsedTimer clock;
    clock.start();
    // Her tone only, once a whole second of it is in: nothing of his own frequency comes back to him.
    Json heard = mediaWhen(
        b,
        [&](const Json &m) {
            const std::optional<Json> pub = publicationOf(m, ann);
            return sees(m, ann) && pub && pub->value("subscribed", false) &&
                   energy(m, 440) >= kSentDb - kHeardWithinDb && energy(m, 440) - energy(m, 660) >= kHeardDb;
        },
        "Bob hears Ann's 440 Hz");
    const double on = energy(heard, 440);
    std::printf("Bob heard Ann's tone %lld ms after she was in the room, at %.1f dB (%.1f dB at 660 Hz)\n",
                static_cast<long long>(clock.elapsed()), on, energy(heard, 660));
    const Json speaking = mediaWhen(
        b, [&](const Json &m) { return speaks(m, ann); }, "Bob's speakers list Ann");
    EXPECT_FALSE(speaks(speaking, bob)) << "Bob's muted microphone counts as a speaker: " << speaking.dump();
    std::printf("Ann was in Bob's speakers %lld ms after she was in the room\n",
                static_cast<long long>(clock.elapsed()));

    // Muted: the stand-in shows it, and the tone is gone from what Bob hears.
    a.command(Json{{"cmd", "mediaMic"}, {"on", false}});
    clock.restart();
    const Json muted = mediaWhen(
        b, [&](const Json &m) { return energy(m, 440) <= on - kHeardDb; }, "the tone goes with the mute");
    std::printf("the tone was gone %lld ms after the mute\n", static_cast<long long>(clock.elapsed()));
    mediaWhen(
        b, [&](const Json &m) { return !speaks(m, ann); }, "Ann leaves Bob's speakers with the mute");
    std::printf("Ann left Bob's speakers %lld ms after the mute\n", static_cast<long long>(clock.elapsed()));
    const double off = energy(muted, 440);
    const Json rooms = server().rooms();
    const Json *annInRoom = participantOf(rooms, ann);
    ASSERT_NE(annInRoom, nullptr);
    EXPECT_TRUE((*annInRoom)["tracks"][0].value("muted", false)) << annInRoom->dump();
    mediaWhen(
        b,
        [&](const Json &m) {
            const std::optional<Json> p = publicationOf(m, ann);
            return p && p->value("muted", false);
        },
        "Bob sees the mute");

    a.command(Json{{"cmd", "mediaMic"}, {"on", true}});
    mediaWhen(
        b, [&](const Json &m) { return energy(m, 440) >= off + kHeardDb; }, "the tone is back");

    // Unsubscribed: the stand-in stops sending him her track, and he stops hearing it.
    b.command(Json{{"cmd", "mediaSubscribe"}, {"identity", "ua"}, {"on", false}});
    mediaWhen(
        b, [&](const Json &m) { return energy(m, 440) <= on - kHeardDb; }, "the tone goes when unsubscribed");
    EXPECT_TRUE(test_wait::until([&] { return streams(ann, bob) == 0; })) << server().rooms().dump();
    const std::uint64_t sentBefore = packetsOut(ann, bob);
    afterMoreRecorded(b, 1000);
    EXPECT_EQ(packetsOut(ann, bob), sentBefore);
    b.command(Json{{"cmd", "mediaSubscribe"}, {"identity", "ua"}, {"on", true}});
    mediaWhen(
        b, [&](const Json &m) { return energy(m, 440) >= off + kHeardDb; },
        "the tone is back when subscribed");
    EXPECT_EQ(streams(ann, bob), 1);
    EXPECT_GT(packetsOut(ann, bob), sentBefore);

    const int pipelinesWithAnn = server().livePipelines();
    a.command(Json{{"cmd", "mediaLeave"}}, 20000);
    mediaWhen(
        b, [&](const Json &m) { return !sees(m, ann); }, "Bob sees Ann leave");
    EXPECT_TRUE(test_wait::until([&] { return participantOf(server().rooms(), ann) == nullptr; }));
    EXPECT_TRUE(test_wait::until([&] { return server().livePipelines() < pipelinesWithAnn; }))
        << server().livePipelines();
    b.command(Json{{"cmd", "mediaLeave"}}, 20000);
    EXPECT_TRUE(test_wait::until([&] { return server().roomCount() == 0; }));
    EXPECT_TRUE(test_wait::until([&] { return server().livePipelines() == 0; })) << server().livePipelines();
    printCpu("call");
}

// A meeting of four: each hears the other three and not itself over twelve forwarded streams; one leaving
// takes six of them and its tone from everyone.
TEST_F(MediaRoomClientsTest, AMeetingOfFourHearsEveryoneElse)
{
    struct Seat {
        QString uid;
        int hz;
        E2eClient *client = nullptr;
    };
    std::vector<Seat> seats = {{QStringLiteral("m1"), 440},
                               {QStringLiteral("m2"), 660},
                               {QStringLiteral("m3"), 770},
                               {QStringLiteral("m4"), 880}};
    for (Seat &s : seats)
        s.client = &joined(s.uid, s.uid, s.hz);

    for (const Seat &s : seats) {
        SCOPED_TRACE(s.uid.toStdString());
        const Json m = mediaWhen(
            *s.client,
            [&](const Json &state) {
                for (const Seat &other : seats) {
                    if (other.uid != s.uid && (energy(state, other.hz) < energy(state, s.hz) + kHeardDb ||
                                               energy(state, other.hz) < kSentDb - kHeardWithinDb))
                        return false;
                }
                return true;
            },
            "hears the other three, not itself");
        std::printf("%s hears %.1f / %.1f / %.1f / %.1f dB at 440 / 660 / 770 / 880 Hz\n", qPrintable(s.uid),
                    energy(m, 440), energy(m, 660), energy(m, 770), energy(m, 880));
    }
    EXPECT_EQ(forwardingCount(server().rooms()), 12);

    const Seat &leaving = seats.back();
    const double heardBefore = energy(media(*seats.front().client), leaving.hz);
    leaving.client->command(Json{{"cmd", "mediaLeave"}}, 20000);
    EXPECT_TRUE(test_wait::until([&] { return forwardingCount(server().rooms()) == 6; }, 20000))
        << server().rooms().dump();
    for (size_t i = 0; i + 1 < seats.size(); ++i) {
        SCOPED_TRACE(seats[i].uid.toStdString());
        mediaWhen(
            *seats[i].client,
            [&](const Json &m) {
                return !sees(m, leaving.uid) && energy(m, leaving.hz) <= heardBefore - kHeardDb;
            },
            "the tone of who left is gone");
    }
    printCpu("meeting of four");
}

// Data between clients: a lossy packet with a topic reaches every other participant as its sender's, one
// addressed to a participant reaches only it, nobody gets its own back, and a server packet names no sender.
TEST_F(MediaRoomClientsTest, DataReachTheMeantParticipantsWithTheirTrueSender)
{
    E2eClient &a = joined(QStringLiteral("da"), QStringLiteral("Ann"), 440, false);
    E2eClient &b = joined(QStringLiteral("db"), QStringLiteral("Bob"), 550, false);
    E2eClient &c = joined(QStringLiteral("dc"), QStringLiteral("Cid"), 660, false);
    for (E2eClient *x : {&a, &b, &c}) {
        mediaWhen(
            *x, [&](const Json &m) { return m.value("participants", Json::array()).size() == 2; },
            "sees the other two");
    }
    const auto received = [](const Json &m) { return m.value("dataReceived", Json::array()); };

    a.command(Json{{"cmd", "mediaData"}, {"payload", "lossy hello"}, {"topic", "t"}});
    const Json expected =
        Json::parse(R"([{"from":"da","topic":"t","reliable":false,"payload":"lossy hello"}])");
    for (E2eClient *x : {&b, &c}) {
        mediaWhen(
            *x, [&](const Json &m) { return received(m) == expected; }, "the lossy packet arrives from Ann");
    }

    a.command(Json{{"cmd", "mediaData"}, {"payload", "for Cid"}, {"reliable", true}, {"to", {"dc"}}});
    mediaWhen(
        c, [&](const Json &m) { return received(m).size() == 2; }, "Cid gets the packet meant for him");
    EXPECT_EQ(received(media(c))[1],
              Json::parse(R"({"from":"da","topic":"","reliable":true,"payload":"for Cid"})"));

    ASSERT_EQ(server().sendServerData({{"room", "room-1"}, {"payload", "{}"}, {"topic", "server_message"}}),
              std::nullopt);
    const Json fromServer =
        Json::parse(R"({"from":null,"topic":"server_message","reliable":true,"payload":"{}"})");
    for (E2eClient *x : {&a, &b, &c}) {
        mediaWhen(
            *x, [&](const Json &m) { return !received(m).empty() && received(m).back() == fromServer; },
            "the server's packet arrives with no sender");
    }
    // What was sent earlier has come in by now (the server's packet went after it on the same channel for
    // Cid): Bob never had Cid's packet, Ann none of her own.
    EXPECT_EQ(received(media(b)).size(), 2u) << media(b).dump();
    EXPECT_EQ(received(media(a)).size(), 1u) << media(a).dump();

    const Json log = server().dataLog(QStringLiteral("room-1"));
    ASSERT_EQ(log.size(), 3u) << log.dump();
    EXPECT_EQ(log[1]["to"], Json::array({"dc"}));
    EXPECT_EQ(log[2]["from"], Json());
}

// The server's controls as the clients see them: a kicked client is disconnected as removed and the other
// sees it leave; a closed room disconnects everyone as deleted.
TEST_F(MediaRoomClientsTest, KickedAndClosedClientsAreDisconnectedWithTheirReason)
{
    E2eClient &a = joined(QStringLiteral("ka"), QStringLiteral("Ann"), 440, false);
    E2eClient &b = joined(QStringLiteral("kb"), QStringLiteral("Bob"), 550, false);
    E2eClient &c = joined(QStringLiteral("kc"), QStringLiteral("Cid"), 660, false);
    mediaWhen(
        a, [&](const Json &m) { return sees(m, QStringLiteral("kb")) && sees(m, QStringLiteral("kc")); },
        "Ann sees Bob and Cid");

    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(server().kick(QStringLiteral("room-1"), QStringLiteral("kb")), std::nullopt);
    mediaWhen(
        b, [](const Json &m) { return m.value("disconnectReason", Json()) == "participantRemoved"; },
        "Bob is disconnected as removed");
    std::printf("Bob's room was disconnected %lld ms after the kick\n",
                static_cast<long long>(clock.elapsed()));
    EXPECT_EQ(media(b).value("connection", std::string()), "disconnected");
    mediaWhen(
        a, [](const Json &m) { return !sees(m, QStringLiteral("kb")); }, "Ann sees Bob leave");
    EXPECT_EQ(media(a).value("disconnectReason", Json()), Json());

    ASSERT_EQ(server().closeRoom(QStringLiteral("room-1")), std::nullopt);
    for (E2eClient *x : {&a, &c}) {
        mediaWhen(
            *x, [](const Json &m) { return m.value("disconnectReason", Json()) == "roomDeleted"; },
            "disconnected as the room was deleted");
    }
    EXPECT_EQ(server().roomCount(), 0);
}

// A client that quits while it is joined leaves the room on its way out and ends with exit code 0: the room
// and the media client close before the process's statics go, so nothing of the media client runs in a
// destroyed thread-local (it used to abort with "The Tokio context thread-local variable has been
// destroyed"). The other participant sees it go.
TEST_F(MediaRoomClientsTest, AClientJoinedToARoomQuitsWithExitCodeZero)
{
    server().setDepartureTimeoutMs(1000);
    E2eClient &a = joined(QStringLiteral("qa"), QStringLiteral("Ann"), 440);
    E2eClient &b = joined(QStringLiteral("qb"), QStringLiteral("Bob"), 550, false);
    mediaWhen(
        b, [](const Json &m) { return sees(m, QStringLiteral("qa")); }, "Bob sees Ann");

    const E2eClient::Exit exit = a.quit();
    ASSERT_TRUE(exit.ended) << "the client did not end (log: " << a.logPath().toStdString() << ")";
    EXPECT_FALSE(exit.crashed) << "log: " << a.logPath().toStdString();
    EXPECT_EQ(exit.code, 0);
    QFile log(a.logPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray written = log.readAll();
    EXPECT_FALSE(written.contains("panicked")) << written.right(2000).toStdString();
    EXPECT_FALSE(written.contains("thread-local")) << written.right(2000).toStdString();
    mediaWhen(
        b, [](const Json &m) { return !sees(m, QStringLiteral("qa")); }, "Bob sees Ann go");
}

// A cut link (departure after 1 s): told to go, the client reports reconnecting and then its disconnect, and
// the other sees it leave; told to rejoin, it comes back as a new session and is heard again.
TEST_F(MediaRoomClientsTest, ACutLinkEndsInADisconnectOrARejoin)
{
    server().setDepartureTimeoutMs(1000);
    const QString ann = QStringLiteral("ca");
    const QString bob = QStringLiteral("cb");
    E2eClient &a = joined(ann, QStringLiteral("Ann"), 440, false);
    E2eClient &b = joined(bob, QStringLiteral("Bob"), 660);
    const auto hearsBob = [&](const Json &m) {
        return sees(m, bob) && energy(m, 660) > -30 && energy(m, 660) - energy(m, 440) >= kHeardDb;
    };
    mediaWhen(a, hearsBob, "Ann hears Bob");

    ASSERT_EQ(server().cut(QStringLiteral("room-1"), bob, true), std::nullopt);
    QElapsedTimer clock;
    clock.start();
    mediaWhen(
        b,
        [](const Json &m) {
            return m.value("reconnects", Json::array()) == Json::array({"reconnecting", "reconnected"});
        },
        "Bob reconnects");
    std::printf("Bob reported reconnected %lld ms after the cut\n", static_cast<long long>(clock.elapsed()));
    EXPECT_EQ(media(b).value("disconnectReason", Json()), Json());
    const Json rooms = server().rooms();
    const Json *back = participantOf(rooms, bob);
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->value("cut", true));
    // His tone again, through a forwarding of the new session.
    const std::int64_t recorded = media(a).value("recordedMs", std::int64_t(0));
    mediaWhen(
        a,
        [&](const Json &m) {
            return m.value("recordedMs", std::int64_t(0)) >= recorded + 1000 && hearsBob(m);
        },
        "Ann hears Bob again");

    ASSERT_EQ(server().cut(QStringLiteral("room-1"), bob, false), std::nullopt);
    clock.restart();
    mediaWhen(
        b, [](const Json &m) { return !m.value("disconnectReason", Json()).is_null(); },
        "Bob is disconnected");
    std::printf("Bob reported disconnected (%s) %lld ms after the second cut\n",
                media(b).value("disconnectReason", Json()).dump().c_str(),
                static_cast<long long>(clock.elapsed()));
    const Json reconnects = media(b)["reconnects"];
    ASSERT_GE(reconnects.size(), 3u) << media(b).dump();
    EXPECT_EQ(reconnects[2], "reconnecting");
    mediaWhen(
        a, [&](const Json &m) { return !sees(m, bob); }, "Ann sees Bob leave");
}

// A thousand reliable packets of 1 KB from one client all reach the other, in the order sent.
TEST_F(MediaRoomClientsTest, AThousandReliablePacketsArriveWholeAndInOrder)
{
    E2eClient &a = joined(QStringLiteral("ra"), QStringLiteral("Ann"), 440, false);
    E2eClient &b = joined(QStringLiteral("rb"), QStringLiteral("Bob"), 550, false);
    mediaWhen(
        b, [](const Json &m) { return sees(m, QStringLiteral("ra")); }, "Bob sees Ann");
    constexpr int kCount = 1000;
    const std::string body(1024 - 6, 'x'); // with the "<i>:" prefix about 1 KB each
    a.command(Json{{"cmd", "mediaData"}, {"payload", body}, {"reliable", true}, {"repeat", kCount}}, 60000);
    EXPECT_TRUE(test_wait::until(
        [&] { return server().dataLog(QStringLiteral("room-1")).size() == size_t(kCount); }, 60000));
    const Json got = mediaWhen(
        b, [](const Json &m) { return m.value("dataReceived", Json::array()).size() >= size_t(kCount); },
        "all packets at Bob", 60000)["dataReceived"];
    ASSERT_EQ(got.size(), size_t(kCount));
    int misplaced = 0;
    for (int i = 0; i < kCount; ++i) {
        const Json &p = got[size_t(i)];
        if (p.value("payload", std::string()) != std::to_string(i) + ':' + body ||
            p.value("from", Json()) != "ra" || !p.value("reliable", false))
            ++misplaced;
    }
    EXPECT_EQ(misplaced, 0);
}

// Whether the client shows `identity`'s video with pictures of this size that are not black.
static bool showsVideo(const Json &media, const QString &identity, int width, int height)
{
    const Json video = media.value("remoteVideo", Json::object()).value(identity.toStdString(), Json());
    return video.is_object() && video.value("nonBlack", false) && video.value("frames", 0) >= 3 &&
           (width == 0 || (video.value("width", 0) == width && video.value("height", 0) == height));
}

// Video: a scripted participant's test picture reaches a client at its size (its tone is heard and
// measured as a speaker's), and two clients' cameras (a video call) each reach the other.
TEST_F(MediaRoomClientsTest, AScriptedPictureAndTheClientsCamerasReachTheOthers)
{
    const QString ann = QStringLiteral("va");
    const QString bob = QStringLiteral("vb");
    const QString sam = QStringLiteral("vs");
    E2eClient &a = joined(ann, QStringLiteral("Ann"), 440, false);
    E2eClient &b = joined(bob, QStringLiteral("Bob"), 550, false);
    mediaWhen(
        b, [&](const Json &m) { return sees(m, ann); }, "Bob sees Ann");

    devservice::media::TestSource picture;
    picture.kind = devservice::media::TestSource::Kind::Picture;
    picture.pattern = "smpte";
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(server().addScripted({QStringLiteral("room-1"), sam, QStringLiteral("Sam"), 770.0, picture}),
              std::nullopt);
    mediaWhen(
        b, [&](const Json &m) { return showsVideo(m, sam, 640, 360); }, "Bob shows Sam's 640x360 picture");
    std::printf("Bob showed Sam's picture %lld ms after Sam joined\n",
                static_cast<long long>(clock.elapsed()));
    mediaWhen(
        b,
        [&](const Json &m) {
            return energy(m, 770) > -30 && energy(m, 770) - energy(m, 550) >= kHeardDb && speaks(m, sam);
        },
        "Bob hears Sam's tone and lists Sam as a speaker");

    clock.restart();
    a.command(Json{{"cmd", "mediaCamera"}, {"on", true}}, 30000);
    b.command(Json{{"cmd", "mediaCamera"}, {"on", true}}, 30000);
    mediaWhen(
        b, [&](const Json &m) { return showsVideo(m, ann, 0, 0); }, "Bob shows Ann's camera");
    const Json annSees = mediaWhen(
        a, [&](const Json &m) { return showsVideo(m, bob, 0, 0) && showsVideo(m, sam, 640, 360); },
        "Ann shows Bob's camera and Sam's picture");
    std::printf("both cameras were shown %lld ms after they were turned on (Ann sees Bob's at %dx%d)\n",
                static_cast<long long>(clock.elapsed()), annSees["remoteVideo"]["vb"].value("width", 0),
                annSees["remoteVideo"]["vb"].value("height", 0));
    EXPECT_EQ(media(a).value("camera", Json()), Json::parse(R"({"published":true,"muted":false})"));
    EXPECT_FALSE(media(a).value("remoteVideo", Json::object()).contains("va"))
        << "Ann is shown her own camera";

    // The scripted picture is encoded only while someone is sent it; it leaves as a client does.
    ASSERT_EQ(server().removeScripted(QStringLiteral("room-1"), sam), std::nullopt);
    mediaWhen(
        b, [&](const Json &m) { return !sees(m, sam); }, "Bob sees Sam leave");
    printCpu("video");
}

// Data with a scripted participant in the room: it gets what is meant for it (recorded, as it has no
// connection), and what the server sends as it reaches the clients from it.
TEST_F(MediaRoomClientsTest, AScriptedParticipantTakesPartInTheRoomsData)
{
    E2eClient &a = joined(QStringLiteral("sa"), QStringLiteral("Ann"), 440, false);
    E2eClient &b = joined(QStringLiteral("sb"), QStringLiteral("Bob"), 550, false);
    ASSERT_EQ(server().addScripted({QStringLiteral("room-1"), QStringLiteral("ss"), QStringLiteral("Sam"),
                                    std::nullopt, std::nullopt}),
              std::nullopt);
    for (E2eClient *x : {&a, &b}) {
        mediaWhen(
            *x, [&](const Json &m) { return m.value("participants", Json::array()).size() == 2; },
            "sees the other two");
    }
    const auto received = [](const Json &m) { return m.value("dataReceived", Json::array()); };
    const auto logged = [&] { return server().dataLog(QStringLiteral("room-1")); };

    a.command(Json{{"cmd", "mediaData"}, {"payload", "to all"}, {"topic", "t"}});
    mediaWhen(
        b,
        [&](const Json &m) {
            return received(m) ==
                   Json::parse(R"([{"from":"sa","topic":"t","reliable":false,"payload":"to all"}])");
        },
        "Bob gets Ann's lossy packet");
    ASSERT_TRUE(test_wait::until([&] { return logged().size() == 1; }));
    EXPECT_EQ(logged()[0]["to"], Json::parse(R"(["sb","ss"])"));
    EXPECT_EQ(logged()[0]["topic"], "t");

    a.command(Json{{"cmd", "mediaData"}, {"payload", "for Sam"}, {"reliable", true}, {"to", {"ss"}}});
    ASSERT_TRUE(test_wait::until([&] { return logged().size() == 2; }));
    EXPECT_EQ(logged()[1]["to"], Json::parse(R"(["ss"])"));
    EXPECT_EQ(logged()[1]["from"], "sa");

    ASSERT_EQ(server().sendServerData(
                  {{"room", "room-1"}, {"payload", "from Sam"}, {"topic", "s"}, {"from", "ss"}}),
              std::nullopt);
    const Json fromSam = Json::parse(R"({"from":"ss","topic":"s","reliable":true,"payload":"from Sam"})");
    for (E2eClient *x : {&a, &b}) {
        mediaWhen(
            *x, [&](const Json &m) { return !received(m).empty() && received(m).back() == fromSam; },
            "Sam's packet arrives from Sam");
    }
    // Bob never had the packet meant for Sam (it went before Sam's on the same reliable channel), nor Ann
    // her own.
    EXPECT_EQ(received(media(b)).size(), 2u) << media(b).dump();
    EXPECT_EQ(received(media(a)).size(), 1u) << media(a).dump();
}

// Speakers: a scripted report of a silent participant at 0.8 for 2 s lists it at both clients, and
// afterwards it is gone from their lists.
TEST_F(MediaRoomClientsTest, AScriptedSpeakerReportIsListedForItsTimeOnly)
{
    E2eClient &a = joined(QStringLiteral("pa"), QStringLiteral("Ann"), 440, false);
    E2eClient &b = joined(QStringLiteral("pb"), QStringLiteral("Bob"), 550, false);
    const QString sam = QStringLiteral("ps");
    ASSERT_EQ(server().addScripted(
                  {QStringLiteral("room-1"), sam, QStringLiteral("Sam"), std::nullopt, std::nullopt}),
              std::nullopt);
    for (E2eClient *x : {&a, &b}) {
        mediaWhen(
            *x, [&](const Json &m) { return sees(m, sam); }, "sees Sam");
    }
    ASSERT_EQ(server().scriptSpeakers(QStringLiteral("room-1"), {{sam, 0.8}}, 2000), std::nullopt);
    QElapsedTimer clock;
    clock.start();
    for (E2eClient *x : {&a, &b}) {
        const Json m = mediaWhen(
            *x, [&](const Json &state) { return speaks(state, sam); }, "Sam is listed as a speaker");
        EXPECT_EQ(m["speakers"].size(), 1u) << m.dump();
    }
    std::printf("both listed Sam %lld ms after the report was scripted\n",
                static_cast<long long>(clock.elapsed()));
    for (E2eClient *x : {&a, &b}) {
        mediaWhen(
            *x, [&](const Json &state) { return !speaks(state, sam); }, "Sam is no longer listed");
    }
    std::printf("Sam left both lists %lld ms after the report was scripted (for 2000 ms)\n",
                static_cast<long long>(clock.elapsed()));
    EXPECT_GE(clock.elapsed(), 1500);
}

} // namespace media_room_clients_test
