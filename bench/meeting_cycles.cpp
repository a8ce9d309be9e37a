// A meeting opened and left ten times by one client on the real media client: the client is the client
// driver, a process of its own (signed in, its microphone a tone), against the stand-in service and its media
// server in this process; its loudspeaker, a recording, keeps only its last two seconds, so the driver's own
// bookkeeping does not grow with the time spent in meetings. Before the first meeting and after each one,
// with no room open, the driver's resident and anonymous memory and its threads are read from
// /proc/<pid>/status, together with those of its children (the media host, while one runs: it is part of the
// client's cost), after waiting up to 10 s for the host to have ended. Goals: no growth per meeting beyond noise (the least-squares slope of the anonymous
// memory over meetings 2-10 at most 0.1 MB a meeting; the first one loads what any meeting needs once), and
// after each meeting the threads the client had before the first (the media threads gone). Exit status 1 when
// a goal is missed or a meeting did not open.
//
//   bench_meeting_cycles                TELVI_BENCH_MEETINGS (default 10) meetings
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#ifndef TELVI_NO_MEETING_CYCLES
#include <vector>

#include "bench/support/process_tree.h"
#include "devservice/account_endpoints.h"
#include "devservice/dev_service.h"
#include "devservice/media/media_room_server.h"
#include "tests/support/e2e_client.h"
#include "tests/support/wait_until.h"

namespace {

constexpr double kSlopeGoalMB = 0.1;

struct Status {
    double residentMB = -1;
    double anonymousMB = -1;
    int threads = -1;
    // Child processes (a media host), counted in the figures above.
    int children = 0;
};

// From /proc/<pid>/status, in MB of 10^6 bytes (as the other memory benchmarks print).
Status statusOfProcess(qint64 pid)
{
    Status out;
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QByteArray value = line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0);
        if (line.startsWith("VmRSS:"))
            out.residentMB = value.toDouble() * 1024 / 1e6;
        else if (line.startsWith("RssAnon:"))
            out.anonymousMB = value.toDouble() * 1024 / 1e6;
        else if (line.startsWith("Threads:"))
            out.threads = value.toInt();
    }
    return out;
}

// The process and its children together.
Status statusOf(qint64 pid)
{
    Status out = statusOfProcess(pid);
    for (const qint64 child : process_tree::childrenOf(pid)) {
        const Status more = statusOfProcess(child);
        if (more.threads < 0)
            continue;
        out.residentMB += more.residentMB;
        out.anonymousMB += more.anonymousMB;
        out.threads += more.threads;
        ++out.children;
    }
    return out;
}

// The names of the process's threads, sorted.
QStringList threadNames(qint64 pid)
{
    QStringList names;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly))
            names << QString::fromUtf8(comm.readAll().trimmed());
    }
    names.sort();
    return names;
}

// What `after` holds that `before` does not, one each.
QStringList added(const QStringList &before, QStringList after)
{
    for (const QString &name : before)
        after.removeOne(name);
    return after;
}

Json meetingOf(E2eClient &c)
{
    return c.state().value("meeting", Json::object());
}

// Least-squares slope of `values` over their indexes.
double slope(const std::vector<double> &values)
{
    const double n = double(values.size());
    if (n < 2)
        return 0;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        sx += double(i);
        sy += values[i];
        sxx += double(i) * double(i);
        sxy += double(i) * values[i];
    }
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

int run(int meetings)
{
    QTemporaryDir folder;
    DevService dev;
    if (!folder.isValid() || dev.start() == 0) {
        std::fprintf(stderr, "meeting_cycles: no folder or no devservice\n");
        return 1;
    }
    MediaRoomServer &server = MediaRoomServer::of(dev);
    const QString uid = QStringLiteral("mc1");
    const QString token = AccountEndpoints::of(dev).addUser(uid, QStringLiteral("13900000071"),
                                                            QStringLiteral("pw-mc1"), QStringLiteral("会议"));
    dev.setUserRecord(uid, Json{{"user_uid", uid.toStdString()}, {"nickname", "会议"}});
    int code = 1;
    {
        E2eClient client(QString::fromUtf8(TELVI_CLIENT_DRIVER), folder.filePath(uid), dev.baseUrl(),
                         dev.imEndpoint(), dev.mediaEndpoint());
        client.command(Json{{"cmd", "signin"},
                            {"uid", uid.toStdString()},
                            {"nickname", "会议"},
                            {"token", token.toStdString()}});
        const Json media =
            client.command(Json{{"cmd", "callMedia"}, {"toneHz", 440}}).value_or(Json::object());
        if (!media.value("available", false)) {
            std::printf("meeting_cycles: not measured, the media client does not load here: %s\n",
                        media.value("reason", std::string("no answer")).c_str());
            server.stop();
            return 0;
        }
        const qint64 pid = client.pid();
        // Signed in and settled: a few answered commands let the start's work finish.
        for (int i = 0; i < 5; ++i)
            client.state();
        // The media host started to check the binary ends when no room needs it.
        test_wait::until([&] { return statusOf(pid).children == 0; }, 10000);
        const Status before = statusOf(pid);
        const QStringList threadsBefore = threadNames(pid);
        std::vector<Status> after;
        bool opened = true;
        for (int m = 1; m <= meetings && opened; ++m) {
            const std::string meetingCode = "2026121" + std::to_string(7000 + m);
            const std::optional<Json> open =
                client.command(Json{{"cmd", "meetingOpen"}, {"code", meetingCode}});
            opened = open && open->value("ok", false) &&
                     test_wait::until([&] { return meetingOf(client).value("ready", false); }, 30000);
            if (!opened) {
                std::fprintf(stderr, "meeting_cycles: meeting %d did not open; the end of the driver's log:\n", m);
                QFile log(folder.filePath(uid) + QStringLiteral("/driver.log"));
                if (log.open(QIODevice::ReadOnly)) {
                    const QList<QByteArray> lines = log.readAll().split('\n');
                    for (qsizetype i = std::max<qsizetype>(0, lines.size() - 40); i < lines.size(); ++i)
                        std::fprintf(stderr, "    %s\n", lines[i].constData());
                }
                break;
            }
            client.command(Json{{"cmd", "meetingLeave"}}, 30000);
            opened = test_wait::until([&] { return !meetingOf(client).value("running", true); }, 30000);
            // The room's threads (and its media host) end on their own after the leave; waited for up to 10 s,
            // by the driver's answers.
            test_wait::until([&] { return statusOf(pid).threads <= before.threads; }, 10000);
            for (int i = 0; i < 3; ++i)
                client.state();
            after.push_back(statusOf(pid));
            const Json media = client.command(Json{{"cmd", "media"}}).value_or(Json::object());
            std::printf("  after meeting %2d: resident %.1f MB, anonymous %.1f MB, threads %d, child processes "
                        "%d, media client handles held %d\n",
                        m, after.back().residentMB, after.back().anonymousMB, after.back().threads,
                        after.back().children,
                        media.value("media", Json::object()).value("ffiHandles", -1));
        }
        if (opened && int(after.size()) == meetings) {
            std::vector<double> anonymous, resident;
            for (size_t i = 1; i < after.size(); ++i) {
                anonymous.push_back(after[i].anonymousMB);
                resident.push_back(after[i].residentMB);
            }
            int mostThreads = 0;
            for (const Status &s : after)
                mostThreads = std::max(mostThreads, s.threads);
            const double perMeeting = slope(anonymous);
            const bool threadsBack = mostThreads <= before.threads;
            std::printf("%d meetings opened and left (client driver, real media client): before the first "
                        "resident %.1f MB, anonymous %.1f MB, threads %d; after the last resident %.1f MB "
                        "(%+.1f), anonymous %.1f MB (%+.1f)\n",
                        meetings, before.residentMB, before.anonymousMB, before.threads,
                        after.back().residentMB, after.back().residentMB - before.residentMB,
                        after.back().anonymousMB, after.back().anonymousMB - before.anonymousMB);
            std::printf(
                "growth per meeting over meetings 2-%d: anonymous %+.3f MB, resident %+.3f MB (goal at "
                "most %.1f: %s); threads after a meeting at most %d against %d before the first (goal "
                "the same: %s)\n",
                meetings, perMeeting, slope(resident), kSlopeGoalMB,
                perMeeting <= kSlopeGoalMB ? "met" : "MISSED", mostThreads, before.threads,
                threadsBack ? "met" : "MISSED");
            if (!threadsBack)
                std::printf("threads left after the last meeting: %s\n",
                            qPrintable(added(threadsBefore, threadNames(pid)).join(QStringLiteral(", "))));
            code = perMeeting <= kSlopeGoalMB && threadsBack ? 0 : 1;
        }
    }
    server.stop();
    return code;
}

} // namespace
#endif

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
#ifdef TELVI_NO_MEETING_CYCLES
    std::printf("meeting_cycles: not built here (no client driver, media room or media client)\n");
    return 0;
#else
    int meetings = 10;
    if (const int asked = qEnvironmentVariableIntValue("TELVI_BENCH_MEETINGS"); asked > 1)
        meetings = asked;
    return run(meetings);
#endif
}
