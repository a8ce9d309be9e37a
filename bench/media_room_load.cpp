// The devservice's media room under the load of a meeting: four client driver processes (the real media
// client, each publishing a tone) and a scripted participant with a tone of its own, in one room; every
// client sends a reliable data packet every 100 ms, and speakers are measured all along. At the end it
// checks that no reliable packet was lost and prints the CPU seconds per minute this process (the
// devservice's room and engine, and this harness) used, with what the clients' speaker lists showed.
//
//   bench_media_room_load               TELVI_BENCH_MEDIA_LOAD_SECONDS (default 60) of sending
// Exit status 1 when a packet was lost or a client could not join.
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#ifndef TELVI_NO_MEDIA_LOAD
#include <sys/resource.h>

#include <map>
#include <vector>

#include "devservice/account_endpoints.h"
#include "devservice/dev_service.h"
#include "devservice/media/media_room_server.h"
#include "devservice/media_rights.h"
#include "tests/support/e2e_client.h"
#include "tests/support/wait_until.h"

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Seat {
    QString uid;
    int toneHz = 0;
    std::unique_ptr<E2eClient> client;
    int sent = 0;
};

Json mediaOf(E2eClient &c, int boundMs = 30000)
{
    const Json answer = c.command(Json{{"cmd", "media"}}, boundMs).value_or(Json::object());
    return answer.value("media", Json::object());
}

int run(int seconds)
{
    QTemporaryDir folder;
    DevService dev;
    if (!folder.isValid() || dev.start() == 0) {
        std::fprintf(stderr, "media_room_load: no folder or no devservice\n");
        return 1;
    }
    MediaRoomServer &server = MediaRoomServer::of(dev);
    const QString room = QStringLiteral("load-1");
    if (const auto refusal =
            server.addScripted({room, QStringLiteral("ss"), QStringLiteral("Sam"), 880.0, std::nullopt})) {
        std::fprintf(stderr, "media_room_load: the scripted participant: %s\n", qPrintable(*refusal));
        return 1;
    }

    std::vector<Seat> seats;
    for (int i = 0; i < 4; ++i)
        seats.push_back({QStringLiteral("ld%1").arg(i + 1), 440 + 110 * i, nullptr, 0});
    // A room of no meeting, live or call: opened to the four.
    QSet<QString> identities;
    for (const Seat &s : seats)
        identities.insert(s.uid);
    MediaRights::of(dev).grant(room, identities);
    for (Seat &s : seats) {
        const QString token = AccountEndpoints::of(dev).addUser(
            s.uid, QStringLiteral("1390000000%1").arg(s.uid.right(1)), QStringLiteral("pw-") + s.uid, s.uid);
        dev.setUserRecord(s.uid, Json{{"user_uid", s.uid.toStdString()}, {"nickname", s.uid.toStdString()}});
        s.client = std::make_unique<E2eClient>(QString::fromUtf8(TELVI_CLIENT_DRIVER), folder.filePath(s.uid),
                                               dev.baseUrl(), dev.imEndpoint(), dev.mediaEndpoint());
        s.client->command(Json{{"cmd", "signin"},
                               {"uid", s.uid.toStdString()},
                               {"nickname", s.uid.toStdString()},
                               {"token", token.toStdString()}});
        const auto joined = s.client->command(
            Json{{"cmd", "mediaJoin"}, {"room", room.toStdString()}, {"toneHz", s.toneHz}}, 30000);
        if (!joined || !joined->contains("media")) {
            std::fprintf(stderr, "media_room_load: %s did not join: %s\n", qPrintable(s.uid),
                         joined ? joined->dump().c_str() : "no answer");
            return 1;
        }
    }
    for (Seat &s : seats) {
        const bool all = test_wait::until(
            [&] { return mediaOf(*s.client).value("participants", Json::array()).size() == seats.size(); },
            30000);
        if (!all) {
            std::fprintf(stderr, "media_room_load: %s does not see the others\n", qPrintable(s.uid));
            return 1;
        }
    }

    const double cpuStart = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    std::map<QString, int> listedAll; // how often a client's speaker list named all four others
    int samples = 0;
    // Each client paces its own packets, all at once; speaker lists are looked at every 5 s meanwhile.
    const int count = seconds * 10;
    for (Seat &s : seats) {
        s.client->command(Json{{"cmd", "mediaDataEvery"},
                               {"payload", s.uid.toStdString()},
                               {"reliable", true},
                               {"count", count},
                               {"intervalMs", 100}});
    }
    for (int sample = 1; sample <= seconds / 5; ++sample) {
        test_wait::until([&] { return wall.elapsed() >= sample * 5000 - 2500; }, 10000);
        ++samples;
        for (Seat &s : seats) {
            const Json speakers = mediaOf(*s.client).value("speakers", Json::array());
            int others = 0;
            for (const Json &speaker : speakers)
                others += speaker.value("identity", std::string()) != s.uid.toStdString();
            listedAll[s.uid] += others == int(seats.size());
            if (sample == 1 && s.uid == seats.front().uid)
                std::printf("  %s's speakers after 2.5 s: %s\n", qPrintable(s.uid), speakers.dump().c_str());
        }
    }
    for (Seat &s : seats) {
        test_wait::until([&] { return mediaOf(*s.client).value("dataSent", 0) >= count; }, 60000);
        s.sent = mediaOf(*s.client).value("dataSent", 0);
    }
    const double cpu = cpuSeconds() - cpuStart;
    const double minutes = double(wall.elapsed()) / 60000.0;

    // Every client gets every other client's packets, in order; the scripted participant's are recorded.
    int lost = 0, misordered = 0;
    for (Seat &s : seats) {
        Json received;
        test_wait::until(
            [&] {
                received = mediaOf(*s.client).value("dataReceived", Json::array());
                return received.size() >= size_t(3 * count);
            },
            30000);
        std::map<QString, int> next;
        for (const Json &packet : received) {
            const QString payload = QString::fromStdString(packet.value("payload", std::string()));
            const QString from = payload.section(QLatin1Char(':'), 1);
            if (payload.section(QLatin1Char(':'), 0, 0).toInt() != next[from]++)
                ++misordered;
        }
        for (const Seat &other : seats) {
            if (other.uid != s.uid)
                lost += std::max(0, count - next[other.uid]);
        }
    }
    int toScripted = 0;
    for (const Json &record : server.dataLog(room)) {
        for (const Json &to : record.value("to", Json::array()))
            toScripted += to == "ss";
    }
    int sent = 0;
    for (const Seat &s : seats)
        sent += s.sent;

    const int meant = int(seats.size()) * count;
    std::printf("media room load: 4 clients and a scripted participant, %d s, %d of %d reliable packets sent "
                "(one every 100 ms from each client), %d deliveries to clients expected\n",
                seconds, sent, meant, 3 * meant);
    std::printf("  lost %d, out of order %d, recorded for the scripted participant %d of %d\n", lost,
                misordered, toScripted, sent);
    std::printf("  this process (the devservice's room and engine, and the harness): %.1f CPU-s in %.1f s, "
                "%.1f CPU-s per minute\n",
                cpu, minutes * 60, minutes > 0 ? cpu / minutes : 0.0);
    for (const Seat &s : seats)
        std::printf("  %s listed all four others as speakers in %d of %d samples\n", qPrintable(s.uid),
                    listedAll[s.uid], samples);
    std::fflush(stdout);

    for (Seat &s : seats)
        s.client->command(Json{{"cmd", "mediaLeave"}}, 20000);
    seats.clear(); // the drivers end before the service they talk to
    server.stop();
    return sent == meant && lost == 0 && misordered == 0 && toScripted == sent ? 0 : 1;
}

} // namespace
#endif

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#ifdef TELVI_NO_MEDIA_LOAD
    std::printf("media room load: not built here (no client driver, media room or media client)\n");
    return 0;
#else
    const int seconds = std::max(1, qEnvironmentVariableIntValue("TELVI_BENCH_MEDIA_LOAD_SECONDS"));
    return run(qEnvironmentVariableIsSet("TELVI_BENCH_MEDIA_LOAD_SECONDS") ? seconds : 60);
#endif
}
