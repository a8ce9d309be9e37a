// Calls and meetings on one machine: client processes (the client driver, on the real media client) join one
// room of the devservice's media room with tokens of its token route, publish a tone as their microphone
// and record what they hear. No sound device and no sound server are used.
#include <QElapsedTimer>

#include <sys/resource.h>

#include <cstdio>

#include "devservice/media/media_room_server.h"
#include "devservice/media/rtc_engine.h"
#include "tests/e2e/two_client_fixture.h"

namespace media_room_clients_test {

using two_client::q;

namespace {

// How far above the quiet level a tone that is heard must be.
constexpr double kHeardDb = 30;

class MediaRoomClientsTest : public two_client::TwoClientTest {
protected:
    void SetUp() override
    {
        TwoClientTest::SetUp();
        MediaRoomServer::of(dev());
        getrusage(RUSAGE_SELF, &m_usageStart);
        m_wall.start();
    }

    void TearDown() override
    {
        TwoClientTest::TearDown(); // the drivers end first
        MediaRoomServer::of(dev()).stop();
        // Nothing of the engine is left once it stopped: no pipeline, no thread.
        EXPECT_EQ(devservice::media::RtcEngine::livePipelinesInProcess(), 0);
        EXPECT_EQ(devservice::media::RtcEngine::liveThreadsInProcess(), 0);
    }

    MediaRoomServer &server() { return MediaRoomServer::of(dev()); }

    static Json media(E2eClient &c)
    {
        return c.command(Json{{"cmd", "media"}}).value_or(Json::object())["media"];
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
            return sees(m, ann) && pub && pub->value("subscribed", false) && energy(m, 440) > -30 &&
                   energy(m, 440) - energy(m, 660) >= kHeardDb;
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
                               {QStringLiteral("m2"), 550},
                               {QStringLiteral("m3"), 660},
                               {QStringLiteral("m4"), 770}};
    for (Seat &s : seats)
        s.client = &joined(s.uid, s.uid, s.hz);

    for (const Seat &s : seats) {
        SCOPED_TRACE(s.uid.toStdString());
        const Json m = mediaWhen(
            *s.client,
            [&](const Json &state) {
                for (const Seat &other : seats) {
                    if (other.uid != s.uid && energy(state, other.hz) < energy(state, s.hz) + kHeardDb)
                        return false;
                }
                return true;
            },
            "hears the other three, not itself");
        std::printf("%s hears %.1f / %.1f / %.1f / %.1f dB at 440 / 550 / 660 / 770 Hz\n", qPrintable(s.uid),
                    energy(m, 440), energy(m, 550), energy(m, 660), energy(m, 770));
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

} // namespace media_room_clients_test
