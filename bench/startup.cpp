// Time from process start to first frame: the host program (build/bin/pelorin, showing the start-up screen)
// against a minimal Qt Widgets window, in one run. Each child runs offscreen with
// TELVI_REPORT_FIRST_FRAME=1 and TELVI_EXIT_AFTER_FIRST_FRAME=1 and prints "first-frame <ms>"; the time is
// taken here, from just before spawning to reading that line.
//
//   bench_startup [--benchmark_...]     TELVI_BENCH_STARTUP_RUNS (default 10) runs of each program
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

constexpr int kChildTimeoutMs = 30000;

struct Program {
    std::string label;
    std::string path;
};

struct Sample {
    double spawnToFrameMs = 0; // measured here
    double reportedMs = 0;     // what the child printed (since the kernel started it)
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

std::vector<std::string> childEnvironment()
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
    env.push_back("TELVI_EXIT_AFTER_FIRST_FRAME=1");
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
bool runOnce(const std::string &path, Sample &sample, std::string &error)
{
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

    std::vector<std::string> env = childEnvironment();
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = path;
    char *argv[] = {program.data(), nullptr};

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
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
        const size_t at = output.find("first-frame ");
        if (at != std::string::npos && output.find('\n', at) != std::string::npos) {
            const auto end = std::chrono::steady_clock::now();
            sample.spawnToFrameMs = std::chrono::duration<double, std::milli>(end - start).count();
            sample.reportedMs = std::atof(output.c_str() + at + std::strlen("first-frame "));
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
    if (!found)
        error = path + " reported no first frame within " + std::to_string(kChildTimeoutMs) +
                " ms (needs TELVI_REPORT_FIRST_FRAME support)";
    return found;
}

void firstFrame(benchmark::State &state, const Program &program)
{
    std::string error;
    Sample warmUp;
    // One unmeasured run brings the program and its libraries into the page cache.
    if (!runOnce(program.path, warmUp, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        Sample sample;
        if (!runOnce(program.path, sample, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(sample.spawnToFrameMs / 1000.0);
        g_samples[program.label].push_back(sample);
    }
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
    QTemporaryDir home;
    g_homeDir = home.path().toStdString();
    QDir(home.path()).mkpath(".runtime");
    QFile::setPermissions(home.path() + "/.runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const std::string dir = executableDir();
    const Program host{"pelorin", programPath("TELVI_BENCH_PELORIN", dir + "/../bin/pelorin")};
    const Program baseline{"minimal Qt window",
                           programPath("TELVI_BENCH_MINIMAL", dir + "/bench_startup_minimal_window")};
    int runs = 10;
    if (const char *r = std::getenv("TELVI_BENCH_STARTUP_RUNS"))
        runs = std::max(1, std::atoi(r));

    for (const Program &p : {host, baseline})
        benchmark::RegisterBenchmark(("FirstFrame/" + p.label).c_str(), firstFrame, p)
            ->UseManualTime()
            ->Iterations(runs)
            ->Unit(benchmark::kMillisecond);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nProcess start to first frame (median of %d runs, offscreen):\n", runs);
    double medians[2] = {0, 0};
    int i = 0;
    for (const Program &p : {host, baseline}) {
        std::vector<double> measured;
        std::vector<double> reported;
        for (const Sample &s : g_samples[p.label]) {
            measured.push_back(s.spawnToFrameMs);
            reported.push_back(s.reportedMs);
        }
        medians[i++] = median(measured);
        if (measured.empty())
            std::printf("  %-20s no result\n", p.label.c_str());
        else
            std::printf("  %-20s %8.1f ms   (its own clock, 10 ms ticks: %.0f ms)   %s\n", p.label.c_str(),
                        median(measured), median(reported), p.path.c_str());
    }
    if (medians[0] > 0 && medians[1] > 0) {
        std::printf("  ratio pelorin / minimal window: %.2f\n", medians[0] / medians[1]);
        return 0;
    }
    std::printf("  ratio: not available\n");
    return 1;
}
