// What a person hears in a call and a meeting: client driver processes on the real media client (a tone as
// microphone, a recording loudspeaker) against the media room of a devservice in this process.
//
// A one-to-one voice call (A 440 Hz, B 550 Hz, placed and answered as the call screens do), then a meeting
// of four in one room (440, 550, 660, 770 Hz). For each it prints: answer -> connected (the call), tone onset
// -> heard, the level each listener heard of each other tone against the level sent (the median of the
// measured time's whole seconds, each measured alone), with its worst second, the whole span measured at once
// (in step only while nothing was stretched or squeezed) and the count of 20 ms blocks more than 6 dB under
// the sent level (gaps), the
// delay at each of five mutes (3 s muted, then the time from the unmute until the listener played the tone),
// and the CPU each client process and this process (the devservice, its media room and the harness) used.
//
//   bench_media_call_audio   TELVI_BENCH_CALL_AUDIO_SECONDS (default 30) measured,
//                            TELVI_BENCH_CALL_AUDIO_RUNS (default 3) runs
// Exit status 1 when a client could not join, a call did not connect, or a tone was not heard at all.
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#ifndef TELVI_NO_MEDIA_CALL_AUDIO
#include <sys/resource.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <vector>

#include "bench/support/process_tree.h"
#include "devservice/account_endpoints.h"
#include "devservice/dev_service.h"
#include "devservice/media/media_room_server.h"
#include "devservice/media_rights.h"
#include "tests/support/e2e_client.h"
#include "tests/support/wait_until.h"

namespace {

// The drivers' tone: 0.3 of full scale.
const double kSentDb = 20 * std::log10(0.3);
constexpr int kMutes = 5;
constexpr int kMutedMs = 3000;

double selfCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// User and system time of another process, from /proc.
double ownCpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // The fields after the command's closing parenthesis: state is the 3rd field, utime the 14th.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// The same with the process's children (its media host): the client's cost is theirs together. A child
// that ends during a measurement takes its time along, so none should (the rooms stay open meanwhile).
double processCpuSeconds(qint64 pid)
{
    double seconds = ownCpuSeconds(pid);
    for (const qint64 child : process_tree::childrenOf(pid))
        seconds += ownCpuSeconds(child);
    return seconds;
}

qint64 nowMs()
{
    return QDeadlineTimer::current().deadline();
}

void pause(int ms)
{
    QElapsedTimer clock;
    clock.start();
    test_wait::until([&] { return clock.elapsed() >= ms; }, ms + 1000);
}

struct Driver {
    QString uid;
    int hz = 0;
    std::unique_ptr<E2eClient> client;
};

Json ask(Driver &d, Json command, int boundMs = 30000)
{
    return d.client->command(std::move(command), boundMs).value_or(Json::object());
}

bool startDriver(DevService &dev, const QTemporaryDir &folder, Driver &d, int index)
{
    const QString token = AccountEndpoints::of(dev).addUser(
        d.uid, QStringLiteral("1370000%1").arg(index, 4, 10, QLatin1Char('0')), QStringLiteral("pw-") + d.uid,
        d.uid);
    dev.setUserRecord(d.uid, Json{{"user_uid", d.uid.toStdString()}, {"nickname", d.uid.toStdString()}});
    d.client = std::make_unique<E2eClient>(QString::fromUtf8(TELVI_CLIENT_DRIVER), folder.filePath(d.uid),
                                           dev.baseUrl(), dev.imEndpoint(), dev.mediaEndpoint());
    if (!d.client->started())
        return false;
    ask(d, Json{{"cmd", "signin"},
                {"uid", d.uid.toStdString()},
                {"nickname", d.uid.toStdString()},
                {"token", token.toStdString()},
                {"reconnectMs", 20}});
    bool up = false;
    d.client->stateWhen([](const Json &s) { return s.value("imConnected", false); }, QString(), 15000, &up);
    return up;
}

// When `listener` first played `hz` near its sent level at or after `afterMs`; -1 when not within 10 s.
qint64 heardAt(Driver &listener, int hz, qint64 afterMs)
{
    qint64 at = -1;
    test_wait::until(
        [&] {
            const Json answer =
                ask(listener,
                    Json{{"cmd", "mediaHeardAt"}, {"hz", hz}, {"afterMs", afterMs}, {"minDb", kSentDb - 10}});
            if (answer.value("atMs", Json()).is_number())
                at = answer["atMs"].get<qint64>();
            return at >= 0;
        },
        10000);
    return at;
}

struct Heard {
    double levelDb = -200, medianSecondDb = -200, worstSecondDb = -200;
    int blocks = 0, gaps = 0;
};

Heard heardOver(Driver &listener, int hz, qint64 fromMs, qint64 toMs)
{
    const Json a = ask(
        listener,
        Json{{"cmd", "mediaHeard"}, {"hz", hz}, {"fromMs", fromMs}, {"toMs", toMs}, {"minDb", kSentDb - 6}});
    return {a.value("levelDb", -200.0), a.value("medianSecondDb", -200.0), a.value("worstSecondDb", -200.0),
            a.value("blocks", 0), a.value("gaps", 0)};
}

// The CPU each driver and this process use while `ms` pass.
std::vector<double> cpuOver(std::vector<Driver> &drivers, int ms)
{
    std::vector<double> before;
    for (Driver &d : drivers)
        before.push_back(processCpuSeconds(d.client->processId()));
    const double selfBefore = selfCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    pause(ms);
    const double seconds = double(wall.elapsed()) / 1000;
    std::vector<double> share;
    for (std::size_t i = 0; i < drivers.size(); ++i)
        share.push_back((processCpuSeconds(drivers[i].client->processId()) - before[i]) / seconds);
    share.push_back((selfCpuSeconds() - selfBefore) / seconds);
    return share;
}

void printCpu(const std::vector<Driver> &drivers, const std::vector<double> &share, int seconds)
{
    std::printf("  CPU over %d s, of one core:", seconds);
    for (std::size_t i = 0; i < drivers.size(); ++i)
        std::printf(" %s %.1f %%", qPrintable(drivers[i].uid), 100 * share[i]);
    std::printf(", devservice (this process) %.1f %%\n", 100 * share.back());
}

// The counts of each driver's sound on its way (driver "media" state, "audio") and the devservice's packets
// of each participant's audio in and out, as a flat map of "<uid>.<name>".
std::map<std::string, double> wayCounts(DevService &dev, std::vector<Driver> &drivers)
{
    std::map<std::string, double> counts;
    for (Driver &d : drivers) {
        const Json audio =
            ask(d, Json{{"cmd", "media"}}).value("media", Json::object()).value("audio", Json::object());
        for (const auto &[name, value] : audio.items())
            if (value.is_number())
                counts[d.uid.toStdString() + "." + name] = value.get<double>();
    }
    const Json rooms = MediaRoomServer::of(dev).rooms();
    for (const Json &room : rooms) {
        for (const Json &p : room.value("participants", Json::array())) {
            const std::string uid = p.value("identity", std::string());
            for (const Json &t : p.value("tracks", Json::array()))
                if (t.value("kind", std::string()) == "audio")
                    counts[uid + ".packetsIn"] += t.value("packetsIn", 0.0);
            for (const Json &f : p.value("forwarding", Json::array()))
                counts[uid + ".packetsOut"] += f.value("packetsOut", 0.0);
        }
    }
    return counts;
}

// Where frames went missing over the measured span: `before` and `after` from wayCounts.
void printWay(const std::vector<Driver> &drivers, const std::map<std::string, double> &before,
              const std::map<std::string, double> &after, int seconds)
{
    const auto delta = [&](const Driver &d, const char *name) {
        const std::string key = d.uid.toStdString() + "." + name;
        const auto b = before.find(key);
        const auto a = after.find(key);
        return a == after.end() ? -1.0 : a->second - (b == before.end() ? 0.0 : b->second);
    };
    const auto most = [&](const Driver &d, const char *name) {
        const auto a = after.find(d.uid.toStdString() + "." + name);
        return a == after.end() ? -1.0 : a->second;
    };
    std::printf("  on the way over %d s (%d frames of 10 ms each way and talker):\n", seconds, seconds * 100);
    for (const Driver &d : drivers)
        std::printf(
            "    %s: sent %.0f, dropped before sending %.0f; devservice got %.0f packets, forwarded %.0f; "
            "received %.0f; jitter buffer short %.0f, dropped %.0f ms; late pump ticks %.0f (most "
            "due %.0f)\n",
            qPrintable(d.uid), delta(d, "captureSent"), delta(d, "captureDropped"), delta(d, "packetsIn"),
            delta(d, "packetsOut"), delta(d, "received"), delta(d, "playedShort"),
            delta(d, "droppedSamples") / 48, delta(d, "lateTicks"), most(d, "mostDue"));
}

// How each driver went from the media room, as the devservice saw it ("left", "room closed by the server",
// "lost its signal link", ...), once every one of them is gone (at most 25 s: a lost link goes after the
// departure time of 20 s).
void printDepartures(DevService &dev, const std::vector<Driver> &drivers)
{
    const auto wentOf = [&] {
        std::map<QString, QStringList> went;
        for (const MediaRoomServer::Departure &d : MediaRoomServer::of(dev).departures()) {
            for (const Driver &driver : drivers)
                if (d.identity == driver.uid)
                    went[d.identity] << d.how;
        }
        return went;
    };
    QElapsedTimer clock;
    clock.start();
    test_wait::until(
        [&] {
            const auto went = wentOf();
            for (const Driver &d : drivers) {
                const auto it = went.find(d.uid);
                if (it == went.end() || it->second.last() == QLatin1String("lost its signal link"))
                    return false;
            }
            return true;
        },
        25000);
    std::printf("  gone from the media room (all within %lld ms):", static_cast<long long>(clock.elapsed()));
    for (const auto &[uid, how] : wentOf())
        std::printf(" %s %s;", qPrintable(uid), qPrintable(how.join(QLatin1String(", then "))));
    std::printf("\n");
}

// Each of `listeners` heard each other driver's tone over [fromMs, toMs).
bool printLevels(std::vector<Driver> &drivers, qint64 fromMs, qint64 toMs)
{
    bool allHeard = true;
    for (Driver &listener : drivers) {
        std::printf("  %s heard:", qPrintable(listener.uid));
        for (const Driver &talker : drivers) {
            if (talker.uid == listener.uid)
                continue;
            const Heard h = heardOver(listener, talker.hz, fromMs, toMs);
            std::printf(
                " %d Hz %.1f dB (%+.1f against sent; worst second %.1f dB; whole span at once %.1f dB; "
                "%d gaps in %d blocks)",
                talker.hz, h.medianSecondDb, h.medianSecondDb - kSentDb, h.worstSecondDb, h.levelDb, h.gaps,
                h.blocks);
            allHeard = allHeard && h.medianSecondDb > kSentDb - 30;
        }
        std::printf("\n");
    }
    return allHeard;
}

// Five mutes of `talker` (`toggle` mutes or unmutes it); the delay from each unmute until `listener` played
// the tone.
void printMuteDelays(Driver &talker, Driver &listener, const std::function<void(bool on)> &toggle)
{
    std::printf("  onset -> heard after each of %d mutes of %d ms (%s to %s):", kMutes, kMutedMs,
                qPrintable(talker.uid), qPrintable(listener.uid));
    for (int i = 0; i < kMutes; ++i) {
        toggle(false);
        pause(kMutedMs);
        const qint64 before = nowMs();
        toggle(true);
        const qint64 unmuted = nowMs();
        const qint64 at = heardAt(listener, talker.hz, unmuted);
        // What waited at that moment: the talker's sound for the media client, the talker's at the listener.
        const Json talkerAudio =
            ask(talker, Json{{"cmd", "media"}}).value("media", Json::object()).value("audio", Json::object());
        const Json listenerAudio = ask(listener, Json{{"cmd", "media"}})
                                       .value("media", Json::object())
                                       .value("audio", Json::object());
        const int backlog = talkerAudio.value("captureBacklogMs", -1);
        const int queued =
            listenerAudio.value("queuedMs", Json::object()).value(talker.uid.toStdString(), -1);
        if (at < 0)
            std::printf(" not heard");
        else
            std::printf(" %lld ms (+%lld; %d/%d ms waiting)", static_cast<long long>(at - unmuted),
                        static_cast<long long>(unmuted - before), backlog, queued);
        pause(1000);
    }
    std::printf("  [(+n): how long the unmute command took; a/b ms waiting: the talker's sound for its media "
                "client, the talker's in the listener's jitter buffer, once heard]\n");
}

int runCall(DevService &dev, const QTemporaryDir &folder, int run, int seconds)
{
    std::vector<Driver> drivers;
    drivers.push_back({QStringLiteral("ca%1").arg(run), 440, nullptr});
    drivers.push_back({QStringLiteral("cb%1").arg(run), 550, nullptr});
    for (std::size_t i = 0; i < drivers.size(); ++i) {
        if (!startDriver(dev, folder, drivers[i], run * 10 + int(i))) {
            std::fprintf(stderr, "media_call_audio: %s did not sign in\n", qPrintable(drivers[i].uid));
            return 1;
        }
        const Json media = ask(drivers[i], Json{{"cmd", "callMedia"}, {"toneHz", drivers[i].hz}});
        if (!media.value("available", false)) {
            std::fprintf(stderr, "media_call_audio: no media client: %s\n", media.dump().c_str());
            return 1;
        }
        ask(drivers[i], Json{{"cmd", "mountWindow"}});
    }
    Driver &a = drivers[0];
    Driver &b = drivers[1];
    ask(a,
        Json{
            {"cmd", "callStart"}, {"peer", b.uid.toStdString()}, {"name", b.uid.toStdString()}, {"mode", 1}});
    bool ringing = false;
    b.client->stateWhen(
        [](const Json &s) { return s.value("call", Json::object()).value("screens", 0) == 1; }, QString(),
        15000, &ringing);
    if (!ringing) {
        std::fprintf(stderr, "media_call_audio: B's call screen did not open\n");
        return 1;
    }
    const qint64 answeredAt = nowMs();
    ask(b, Json{{"cmd", "callAnswer"}});
    bool connected = false;
    a.client->stateWhen(
        [](const Json &s) { return s.value("call", Json::object()).value("connected", false); }, QString(),
        15000, &connected);
    const qint64 connectedAt = nowMs();
    if (!connected) {
        std::fprintf(stderr, "media_call_audio: the call did not connect\n");
        return 1;
    }
    const qint64 bHeard = heardAt(b, a.hz, answeredAt);
    const qint64 aHeard = heardAt(a, b.hz, answeredAt);
    std::printf(
        "call, run %d: answer -> connected %lld ms; answer -> heard: B heard A after %lld ms, A heard B "
        "after %lld ms\n",
        run, static_cast<long long>(connectedAt - answeredAt),
        static_cast<long long>(bHeard < 0 ? -1 : bHeard - answeredAt),
        static_cast<long long>(aHeard < 0 ? -1 : aHeard - answeredAt));

    const qint64 from = nowMs();
    const std::map<std::string, double> wayBefore = wayCounts(dev, drivers);
    const std::vector<double> cpu = cpuOver(drivers, seconds * 1000);
    const std::map<std::string, double> wayAfter = wayCounts(dev, drivers);
    const bool heard = printLevels(drivers, from, nowMs());
    printCpu(drivers, cpu, seconds);
    printWay(drivers, wayBefore, wayAfter, seconds);
    printMuteDelays(a, b, [&](bool on) {
        // The call's control toggles; it is pressed until the microphone is as wanted.
        for (int i = 0; i < 2 && ask(a, Json{{"cmd", "callMic"}}).value("micOn", !on) != on; ++i) {
        }
    });
    ask(a, Json{{"cmd", "callFinish"}});
    for (Driver &d : drivers)
        d.client->stateWhen(
            [](const Json &s) { return s.value("call", Json::object()).value("idle", false); }, QString(),
            15000);
    printDepartures(dev, drivers);
    std::fflush(stdout);
    return heard ? 0 : 1;
}

int runMeeting(DevService &dev, const QTemporaryDir &folder, int run, int seconds)
{
    std::vector<Driver> drivers;
    for (int i = 0; i < 4; ++i)
        drivers.push_back({QStringLiteral("m%1s%2").arg(run).arg(i + 1), 440 + 110 * i, nullptr});
    const std::string room = "meeting-" + std::to_string(run);
    // A room of no meeting, live or call: opened to the four.
    QSet<QString> identities;
    for (const Driver &d : drivers)
        identities.insert(d.uid);
    MediaRights::of(dev).grant(QString::fromStdString(room), identities);
    for (std::size_t i = 0; i < drivers.size(); ++i) {
        if (!startDriver(dev, folder, drivers[i], 100 + run * 10 + int(i))) {
            std::fprintf(stderr, "media_call_audio: %s did not sign in\n", qPrintable(drivers[i].uid));
            return 1;
        }
        const Json joined =
            ask(drivers[i], Json{{"cmd", "mediaJoin"}, {"room", room}, {"toneHz", drivers[i].hz}}, 30000);
        if (!joined.contains("media")) {
            std::fprintf(stderr, "media_call_audio: %s did not join: %s\n", qPrintable(drivers[i].uid),
                         joined.dump().c_str());
            return 1;
        }
    }
    const qint64 joinedAt = nowMs();
    for (Driver &listener : drivers) {
        for (const Driver &talker : drivers) {
            if (talker.uid != listener.uid && heardAt(listener, talker.hz, joinedAt) < 0) {
                std::fprintf(stderr, "media_call_audio: %s does not hear %s\n", qPrintable(listener.uid),
                             qPrintable(talker.uid));
                return 1;
            }
        }
    }
    std::printf("meeting of four, run %d: everyone heard everyone else %lld ms after the last joined\n", run,
                static_cast<long long>(nowMs() - joinedAt));
    const qint64 from = nowMs();
    const std::map<std::string, double> wayBefore = wayCounts(dev, drivers);
    const std::vector<double> cpu = cpuOver(drivers, seconds * 1000);
    const std::map<std::string, double> wayAfter = wayCounts(dev, drivers);
    const bool heard = printLevels(drivers, from, nowMs());
    printCpu(drivers, cpu, seconds);
    printWay(drivers, wayBefore, wayAfter, seconds);
    printMuteDelays(drivers[0], drivers[1], [&](bool on) {
        ask(drivers[0], Json{{"cmd", "mediaMic"}, {"on", on}});
    });
    QElapsedTimer leaving;
    leaving.start();
    std::printf("  leaves took:");
    for (Driver &d : drivers) {
        const qint64 before = leaving.elapsed();
        ask(d, Json{{"cmd", "mediaLeave"}}, 20000);
        std::printf(" %lld ms", static_cast<long long>(leaving.elapsed() - before));
    }
    std::printf("\n");
    printDepartures(dev, drivers);
    std::fflush(stdout);
    return heard ? 0 : 1;
}

int run(int seconds, int runs)
{
    QTemporaryDir folder;
    DevService dev;
    if (!folder.isValid() || dev.start() == 0) {
        std::fprintf(stderr, "media_call_audio: no folder or no devservice\n");
        return 1;
    }
    MediaRoomServer &server = MediaRoomServer::of(dev);
    std::printf("tones sent at %.1f dB of full scale; a gap is 20 ms more than 6 dB under that\n", kSentDb);
    int failed = 0;
    for (int r = 1; r <= runs; ++r) {
        failed += runCall(dev, folder, r, seconds);
        failed += runMeeting(dev, folder, r, seconds);
    }
    server.stop();
    return failed == 0 ? 0 : 1;
}

} // namespace
#endif

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#ifdef TELVI_NO_MEDIA_CALL_AUDIO
    std::printf("media call audio: not built here (no client driver, media room or media client)\n");
    return 0;
#else
    const int seconds = qEnvironmentVariableIsSet("TELVI_BENCH_CALL_AUDIO_SECONDS")
                            ? std::max(2, qEnvironmentVariableIntValue("TELVI_BENCH_CALL_AUDIO_SECONDS"))
                            : 30;
    const int runs = qEnvironmentVariableIsSet("TELVI_BENCH_CALL_AUDIO_RUNS")
                         ? std::max(1, qEnvironmentVariableIntValue("TELVI_BENCH_CALL_AUDIO_RUNS"))
                         : 3;
    return run(seconds, runs);
#endif
}
