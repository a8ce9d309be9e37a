// Start-up of the host program against a minimal Qt Widgets window, in one run: the time from process start
// to the first frame (the host shows its start-up screen), the CPU time and the resident memory then, and the
// resident memory once the app's launch page is drawn, and once it has read the stored sign-in and opened the
// sign-in page (a fresh home has none). Each child runs offscreen with TELVI_REPORT_FIRST_FRAME=1 and prints
// "first-frame <ms> cpu <ms> rss <kB>" (or "launch-page ...", "launch-decided ..."), then quits
// (TELVI_EXIT_AFTER_FIRST_FRAME=1 / TELVI_EXIT_AFTER_LAUNCH_PAGE=1 / TELVI_EXIT_AFTER_LAUNCH_DECIDED=1); the
// time is taken here, from just before spawning to reading that line. Every run of the host shares one home,
// as the starts of an installed client do.
//
//   bench_startup [--benchmark_...]     TELVI_BENCH_STARTUP_RUNS (default 5) runs of each program
//   TELVI_BENCH_PELORIN_BEFORE=<path>    another build of the host (say, before a change) in the same rounds,
//                                        with its own ratios, so a change is measured under the same load
//   TELVI_BENCH_STARTUP_DESKTOP=0        without a session bus; by default every program starts as on a
//   desktop:
//                                        on a private session bus (dbus-run-session) with an unlocked keyring
//                                        (gnome-keyring-daemon's secrets) in the bench's own home, so what a
//                                        start loads to reach them is measured too
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <map>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char **environ;

namespace {

constexpr int kChildTimeoutMs = 30000;

struct Program {
    std::string label;
    std::string path;
    std::string marker;   // the line the child prints at the moment measured
    std::string exitFlag; // the environment flag that makes it quit then
    std::vector<std::string> arguments = {};
};

struct Sample {
    double spawnToFrameMs = 0; // measured here
    double reportedMs = 0;     // what the child printed (since the kernel started it)
    double cpuMs = 0;          // CPU time of the child by then, all threads
    double rssKib = 0;         // its resident memory then
};

std::map<std::string, std::vector<Sample>> g_samples;
std::string g_homeDir;

std::string executableDir()
{
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0)
        return ".";
    buffer[n] = '\0';
    return QFileInfo(QString::fromLocal8Bit(buffer)).absolutePath().toStdString();
}

std::string programPath(const char *envName, const std::string &fallback)
{
    const char *value = std::getenv(envName);
    return value && *value ? value : fallback;
}

std::vector<std::string> childEnvironment(const Program &program)
{
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        if (name == "QT_QPA_PLATFORM" || name == "HOME" || name.rfind("XDG_", 0) == 0 ||
            name == "LOCALAPPDATA" || name.rfind("TELVI_", 0) == 0)
            continue;
        env.push_back(entry);
    }
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("TELVI_REPORT_FIRST_FRAME=1");
    env.push_back(program.exitFlag + "=1");
    // A private home so the run leaves no preferences or logs behind, and loopback endpoints that refuse
    // connections so nothing leaves the machine.
    env.push_back("HOME=" + g_homeDir);
    env.push_back("XDG_DATA_HOME=" + g_homeDir + "/.local/share");
    env.push_back("XDG_CONFIG_HOME=" + g_homeDir + "/.config");
    env.push_back("XDG_CACHE_HOME=" + g_homeDir + "/.cache");
    env.push_back("XDG_RUNTIME_DIR=" + g_homeDir + "/.runtime");
    env.push_back("TELVI_API_BASE_URL=http://127.0.0.1:9");
    env.push_back("TELVI_IM_ENDPOINT=ws://127.0.0.1:9/websocket");
    return env;
}

// Runs the program once; returns false with `error` set when it did not report a first frame.
bool runOnce(const Program &program, Sample &sample, std::string &error)
{
    const std::string &path = program.path;
    int out[2];
    if (pipe(out) != 0) {
        error = "pipe failed";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    std::vector<std::string> env = childEnvironment(program);
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argumentStorage{path};
    argumentStorage.insert(argumentStorage.end(), program.arguments.begin(), program.arguments.end());
    std::vector<char *> argv;
    for (std::string &argument : argumentStorage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        error = "cannot start " + path + ": " + std::strerror(spawned);
        return false;
    }

    std::string output;
    bool found = false;
    while (!found) {
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        const int left = kChildTimeoutMs - int(waited.count());
        if (left <= 0)
            break;
        pollfd fd{out[0], POLLIN, 0};
        if (poll(&fd, 1, left) <= 0)
            break;
        char buffer[512];
        const ssize_t n = read(out[0], buffer, sizeof(buffer));
        if (n <= 0)
            break; // the child closed its output without reporting
        output.append(buffer, size_t(n));
        const std::string marker = program.marker + " ";
        const size_t at = output.find(marker);
        if (at != std::string::npos && output.find('\n', at) != std::string::npos) {
            const auto end = std::chrono::steady_clock::now();
            sample.spawnToFrameMs = std::chrono::duration<double, std::milli>(end - start).count();
            // "<marker> <ms> cpu <ms> rss <kB>"
            double reported = 0, cpu = 0, rss = 0;
            if (std::sscanf(output.c_str() + at + marker.size(), "%lf cpu %lf rss %lf", &reported, &cpu,
                            &rss) != 3) {
                error = path + " printed an unreadable line: " + output.substr(at);
                break;
            }
            sample.reportedMs = reported;
            sample.cpuMs = cpu;
            sample.rssKib = rss;
            found = true;
        }
    }
    close(out[0]);

    // The child exits by itself after its first frame; one that hangs is stopped.
    int status = 0;
    for (int i = 0; i < 500 && waitpid(pid, &status, WNOHANG) == 0; ++i)
        usleep(10000);
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    if (!found && error.empty())
        error = path + " reported no '" + program.marker + "' within " + std::to_string(kChildTimeoutMs) +
                " ms (needs TELVI_REPORT_FIRST_FRAME support)";
    return found;
}

// Each iteration runs every program once, in turn, so a burst of other work on the machine falls on all of
// them alike; the iteration's time is the host's. The samples go to g_samples.
// Drops the program's own files (the program, the libraries beside it and in its data folder) from the page
// cache. A library just written by the linker is in the cache whole, and every page of it that a start maps
// counts as resident; after this and one run, the cache holds what starting reads, as for an installed
// program.
void forgetCachedFiles(const Program &program)
{
    const QFileInfo info(QString::fromStdString(program.path));
    QStringList files{info.absoluteFilePath()};
    const QDir dir = info.absoluteDir();
    for (const QString &name : dir.entryList({QStringLiteral("*.so")}, QDir::Files))
        files << dir.filePath(name);
    const QDir data(dir.filePath(QStringLiteral("data")));
    for (const QString &name : data.entryList({QStringLiteral("*.so")}, QDir::Files))
        files << data.filePath(name);
    for (const QString &file : files) {
        const int fd = open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        close(fd);
    }
}

void interleavedRounds(benchmark::State &state, const std::vector<Program> &programs)
{
    std::string error;
    // One unmeasured run of each brings the programs and their libraries into the page cache.
    for (const Program &program : programs)
        forgetCachedFiles(program);
    for (const Program &program : programs) {
        Sample warmUp;
        if (!runOnce(program, warmUp, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    for (auto _ : state) {
        double hostMs = 0;
        for (const Program &program : programs) {
            Sample sample;
            if (!runOnce(program, sample, error)) {
                state.SkipWithError(error.c_str());
                return;
            }
            g_samples[program.label].push_back(sample);
            if (&program == &programs.front())
                hostMs = sample.spawnToFrameMs;
        }
        state.SetIterationTime(hostMs / 1000.0);
    }
}

// Whether a program on the session bus would find the secret service there.
bool secretServiceOnTheBus()
{
    QProcess ask;
    ask.start(QStringLiteral("dbus-send"),
              {QStringLiteral("--session"), QStringLiteral("--print-reply"),
               QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
               QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
               QStringLiteral("string:org.freedesktop.secrets")});
    return ask.waitForFinished(10000) && ask.exitCode() == 0 &&
           ask.readAllStandardOutput().contains("boolean true");
}

// Inside the private session: the keyring daemon in the bench's home, its login keyring created and unlocked
// with a password given on its input. Answers what the programs will find.
std::string startUnlockedKeyring()
{
    qputenv("HOME", QByteArray::fromStdString(g_homeDir));
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(g_homeDir + "/.local/share"));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(g_homeDir + "/.config"));
    qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(g_homeDir + "/.cache"));
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(g_homeDir + "/.runtime"));
    QProcess keyring;
    keyring.start(
        QStringLiteral("gnome-keyring-daemon"),
        {QStringLiteral("--unlock"), QStringLiteral("--daemonize"), QStringLiteral("--components=secrets")});
    if (!keyring.waitForStarted(10000))
        return "no keyring (gnome-keyring-daemon did not start)";
    keyring.write("bench-keyring\n");
    keyring.closeWriteChannel();
    if (!keyring.waitForFinished(20000) || keyring.exitCode() != 0)
        return "no keyring (gnome-keyring-daemon failed)";
    // The daemon may take its name on the bus a moment after it returned.
    for (int i = 0; i < 50; ++i) {
        if (secretServiceOnTheBus())
            return "a private session bus with an unlocked keyring";
        usleep(100000);
    }
    return "a private session bus, but no secret service on it";
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    // As a desktop starts the client: this program runs again inside a private session bus of its own.
    const bool desktop = qEnvironmentVariable("TELVI_BENCH_STARTUP_DESKTOP") != QStringLiteral("0");
    if (desktop && !qEnvironmentVariableIsSet("TELVI_BENCH_STARTUP_IN_SESSION")) {
        qputenv("TELVI_BENCH_STARTUP_IN_SESSION", "1");
        std::vector<char *> session{const_cast<char *>("dbus-run-session"), const_cast<char *>("--")};
        char self[4096];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
        if (n > 0) {
            self[n] = '\0';
            session.push_back(self);
            for (int i = 1; i < argc; ++i)
                session.push_back(argv[i]);
            session.push_back(nullptr);
            execvp("dbus-run-session", session.data());
        }
        std::fprintf(stderr, "dbus-run-session could not be started: measuring without a session bus\n");
    }
    if (!desktop)
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    QTemporaryDir home;
    g_homeDir = home.path().toStdString();
    QDir(home.path()).mkpath(".runtime");
    QFile::setPermissions(home.path() + "/.runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    std::string environment = "no session bus";
    if (qEnvironmentVariableIsSet("TELVI_BENCH_STARTUP_IN_SESSION") &&
        qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        environment = startUnlockedKeyring();
    std::printf("Programs start with %s.\n", environment.c_str());

    const std::string dir = executableDir();
    const std::string pelorin = programPath("TELVI_BENCH_PELORIN", dir + "/../bin/pelorin");
    const Program host{"pelorin", pelorin, "first-frame", "TELVI_EXIT_AFTER_FIRST_FRAME"};
    const Program baseline{"minimal Qt window",
                           programPath("TELVI_BENCH_MINIMAL", dir + "/bench_startup_minimal_window"),
                           "first-frame", "TELVI_EXIT_AFTER_FIRST_FRAME"};
    // The start-up screen shows text, which no Qt window shows for free (the font database, the faces for
    // Latin and Chinese, shaping): the second baseline shows the same texts in plain labels.
    Program withText = baseline;
    withText.label = "minimal + texts";
    withText.arguments = {"--with-text"};
    const Program launchPage{"pelorin launch page", pelorin, "launch-page", "TELVI_EXIT_AFTER_LAUNCH_PAGE"};
    // The launch page once it has read the stored sign-in (the keychain, on a desktop) and opened the sign-in
    // page: what the page costs by the time the user can act.
    const Program launchDecided{"launch page decided", pelorin, "launch-decided",
                                "TELVI_EXIT_AFTER_LAUNCH_DECIDED"};
    std::vector<Program> programs{host, baseline, withText, launchPage, launchDecided};
    const std::string before = programPath("TELVI_BENCH_PELORIN_BEFORE", "");
    if (!before.empty()) {
        programs.push_back({"pelorin (before)", before, "first-frame", "TELVI_EXIT_AFTER_FIRST_FRAME"});
        programs.push_back({"launch page (before)", before, "launch-page", "TELVI_EXIT_AFTER_LAUNCH_PAGE"});
        programs.push_back(
            {"launch decided (before)", before, "launch-decided", "TELVI_EXIT_AFTER_LAUNCH_DECIDED"});
    }
    int runs = 5;
    if (const char *r = std::getenv("TELVI_BENCH_STARTUP_RUNS"))
        runs = std::max(1, std::atoi(r));

    benchmark::RegisterBenchmark("Startup/pelorin first frame, rounds of all programs", interleavedRounds,
                                 programs)
        ->UseManualTime()
        ->Iterations(runs)
        ->Unit(benchmark::kMillisecond);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    struct Medians {
        double wall = 0, cpu = 0, rssMib = 0, fastestWall = 0, leastCpu = 0;
    };
    std::map<std::string, Medians> medians;
    std::printf("\nProcess start to the moment (median of %d interleaved runs, offscreen, %s):\n", runs,
                environment.c_str());
    for (const Program &p : programs) {
        std::vector<double> measured, reported, cpu, rss;
        for (const Sample &s : g_samples[p.label]) {
            measured.push_back(s.spawnToFrameMs);
            reported.push_back(s.reportedMs);
            cpu.push_back(s.cpuMs);
            rss.push_back(s.rssKib / 1024.0);
        }
        if (measured.empty()) {
            std::printf("  %-20s no result\n", p.label.c_str());
            continue;
        }
        medians[p.label] = {median(measured), median(cpu), median(rss),
                            *std::min_element(measured.begin(), measured.end()),
                            *std::min_element(cpu.begin(), cpu.end())};
        std::printf("  %-20s %-12s %8.1f ms wall (its own clock: %.0f ms)  %7.1f ms CPU  %6.1f MB resident"
                    "  (fastest %.1f ms wall, least %.1f ms CPU)\n",
                    p.label.c_str(), p.marker.c_str(), median(measured), median(reported), median(cpu),
                    median(rss), medians[p.label].fastestWall, medians[p.label].leastCpu);
    }
    for (const Program &p : programs) {
        if (!medians.count(p.label)) {
            std::printf("  ratios: not available\n");
            return 1;
        }
    }
    std::vector<std::pair<std::string, std::string>> hosts{{host.label, launchPage.label}};
    if (!before.empty())
        hosts.push_back({"pelorin (before)", "launch page (before)"});
    std::vector<std::string> decided{launchDecided.label};
    if (!before.empty())
        decided.push_back("launch decided (before)");
    for (const auto &[hostLabel, launchLabel] : hosts) {
        const Medians &h = medians[hostLabel];
        const Medians &l = medians[launchLabel];
        for (const Program *base : std::initializer_list<const Program *>{&baseline, &withText}) {
            const Medians &b = medians[base->label];
            std::printf("  %s / %-17s first frame: %.2f wall, %.2f CPU, %.2f resident (fastest runs: %.2f "
                        "wall, %.2f CPU); launch page: %.2f resident\n",
                        hostLabel.c_str(), base->label.c_str(), h.wall / b.wall, h.cpu / b.cpu,
                        h.rssMib / b.rssMib, h.fastestWall / b.fastestWall, h.leastCpu / b.leastCpu,
                        l.rssMib / b.rssMib);
        }
    }
    // The goal: the first window and the launch page's resident memory within 1.5 times the bare window's.
    const Medians &bare = medians[baseline.label];
    for (const auto &[hostLabel, launchLabel] : hosts) {
        const Medians &h = medians[hostLabel];
        const Medians &l = medians[launchLabel];
        std::printf("  %s against the minimal Qt window (goal 1.5): first window %.2f wall, %.2f resident; "
                    "launch page %.2f resident (%.1f MB against %.1f MB)\n",
                    hostLabel.c_str(), h.wall / bare.wall, h.rssMib / bare.rssMib, l.rssMib / bare.rssMib,
                    l.rssMib, bare.rssMib);
    }
    for (const std::string &label : decided) {
        const Medians &d = medians[label];
        std::printf(
            "  %s (the sign-in page open) against the minimal Qt window (goal 1.5): %.2f resident (%.1f "
            "MB), %.1f ms wall\n",
            label.c_str(), d.rssMib / bare.rssMib, d.rssMib, d.wall);
    }
    return 0;
}
