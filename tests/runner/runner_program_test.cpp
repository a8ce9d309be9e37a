// The host program run as a separate process with the stand-in app beside it.
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// POSIX leaves it to the program to declare this variable; start() walks it to copy the inherited
// environment.
extern char **environ;

namespace runner_program_test {

namespace {

// One child process and the read ends of its two pipes. A pid of -1 means it never started.
// finish() fills the last two fields: a normal exit leaves `signal` at 0, while a child killed by
// signal 11 gets exitCode -1 and signal 11.
struct HostRun {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
    QByteArray stdoutText;
    QByteArray stderrText;
    int exitCode = -1;
    int signal = 0;
};

// Starts the host with `arguments` and the environment plus `extra` ("NAME=value"; "NAME=" removes NAME).
HostRun start(const std::vector<std::string> &arguments, const std::vector<std::string> &extra)
{
    HostRun run;
    std::vector<std::string> environment;
    for (char **e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool overridden = false;
        // The compared prefix includes the '=', so an override of "A=" does not also drop "AB=2".
        // Every extra must hold an '=': without one the length is npos + 1 = 0 and each inherited
        // entry would match.
        for (const std::string &x : extra)
            overridden |= entry.compare(0, x.find('=') + 1, x.substr(0, x.find('=') + 1)) == 0;
        if (!overridden)
            environment.push_back(entry);
    }
    for (const std::string &x : extra) {
        // An entry ending in '=' has done its work above, where the inherited value was dropped,
        // so nothing is added for it.
        if (x.back() != '=')
            environment.push_back(x);
    }
    // These pointers lead into the strings of `environment`, which must neither grow nor go away
    // before the spawn.
    std::vector<char *> envp;
    for (std::string &entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::string program = RUNNER_TEST_HOST;
    std::vector<std::string> argStorage = arguments;
    std::vector<char *> argv{program.data()};
    for (std::string &a : argStorage)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int outPipe[2];
    int errPipe[2];
    // Close-on-exec keeps the pipe descriptors themselves out of the host. Only the copies made by
    // dup2 as 1 and 2 survive the exec, because a duplicate does not carry the flag.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    const int spawned = posix_spawn(&run.pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    // The parent's write ends are closed right after the spawn: while it held them open, the reads
    // would not reach end of file even after the host had exited.
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    run.out = outPipe[0];
    run.err = errPipe[0];
    // posix_spawn reports failure by its return value and leaves the pid unspecified, so it is set
    // back to the -1 that the tests check for.
    if (spawned != 0)
        run.pid = -1;
    return run;
}

// Reads both streams until `stdoutHas` appears on stdout (or the streams close, or the bound passes).
void readUntil(HostRun &run, const char *stdoutHas, int boundMs)
{
    QElapsedTimer timer;
    timer.start();
    bool outOpen = true;
    bool errOpen = true;
    // Running out of time returns silently, so callers check the text themselves. What was read
    // stays in `run`, and a later call carries on from there.
    while ((outOpen || errOpen) && timer.elapsed() < boundMs) {
        if (stdoutHas != nullptr && run.stdoutText.contains(stdoutHas))
            return;
        // poll skips a negative descriptor and sets its revents to 0, so a stream that has closed
        // no longer wakes the loop.
        pollfd fds[2] = {{outOpen ? run.out : -1, POLLIN, 0}, {errOpen ? run.err : -1, POLLIN, 0}};
        // The 100 ms limit brings a silent host back to the time check above; an interrupted poll
        // takes the same way.
        if (::poll(fds, 2, 100) <= 0)
            continue;
        char buffer[4096];
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents == 0)
                continue;
            // A hang-up without data also lands here: read then returns 0 and the stream is marked
            // closed.
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                (i == 0 ? outOpen : errOpen) = false;
                continue;
            }
            (i == 0 ? run.stdoutText : run.stderrText).append(buffer, n);
        }
    }
}

// Needs a started child, since waitpid with -1 would wait for any child. Both streams are drained
// before the wait, because a host blocked on a full pipe could not exit. The 20 seconds bound only
// the reading; waitpid then blocks until the child ends.
void finish(HostRun &run)
{
    readUntil(run, nullptr, 20000);
    int status = 0;
    while (::waitpid(run.pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    ::close(run.out);
    ::close(run.err);
}

class RunnerProgram : public ::testing::Test {
protected:
    // The two empty TELVI entries strip values inherited from the developer's shell. A test's own
    // "NAME=1" comes later in the list and is still added, since an empty entry removes only what
    // was inherited.
    std::vector<std::string> environment(std::vector<std::string> more = {}) const
    {
        std::vector<std::string> base = {"QT_QPA_PLATFORM=offscreen",
                                         "LOCALAPPDATA=" + home.path().toStdString(),
                                         "TELVI_REPORT_FIRST_FRAME=", "TELVI_EXIT_AFTER_FIRST_FRAME="};
        base.insert(base.end(), more.begin(), more.end());
        return base;
    }
    // Each test has its own folder, so a crash log found under it can only come from that test's
    // run.
    QTemporaryDir home;
};

TEST_F(RunnerProgram, ExitsWithZeroAfterANormalQuit)
{
    HostRun run =
        start({"unread=2"}, environment({"TELVI_REPORT_FIRST_FRAME=1", "TELVI_EXIT_AFTER_FIRST_FRAME=1"}));
    ASSERT_GT(run.pid, 0);
    finish(run);
    EXPECT_EQ(run.exitCode, 0) << run.stderrText.constData();
    EXPECT_TRUE(run.stdoutText.startsWith("first-frame ")) << run.stdoutText.constData();
}

TEST_F(RunnerProgram, ExitsWithOneWhenTheAppGivesNoWindow)
{
    HostRun run = start({"null"}, environment());
    ASSERT_GT(run.pid, 0);
    finish(run);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.stderrText.contains("no root widget")) << run.stderrText.constData();
    EXPECT_FALSE(run.stdoutText.contains("first-frame"));
}

TEST_F(RunnerProgram, TheAppGetsEveryArgumentEvenThoseQtUnderstands)
{
    // No platform in the environment: only the "-platform offscreen" on the command line lets Qt start here,
    // and the app still receives it.
    HostRun run = start(
        {"print-args", "b c", "中文", "-platform", "offscreen"},
        environment({"QT_QPA_PLATFORM=", "TELVI_REPORT_FIRST_FRAME=1", "TELVI_EXIT_AFTER_FIRST_FRAME=1"}));
    ASSERT_GT(run.pid, 0);
    finish(run);
    EXPECT_EQ(run.exitCode, 0) << run.stderrText.constData();
    // "b c" has to come back on one line, which shows that the space did not split the argument.
    EXPECT_TRUE(
        run.stdoutText.startsWith("arg:print-args\narg:b c\narg:中文\narg:-platform\narg:offscreen\n"))
        << run.stdoutText.constData();
    EXPECT_FALSE(run.stdoutText.contains("pelorin")) << "the program path is no argument";
}

TEST_F(RunnerProgram, EndOfSessionSignalsEndTheProgramNormally)
{
    for (const int signalNumber : {SIGTERM, SIGHUP}) {
        HostRun run = start({}, environment({"TELVI_REPORT_FIRST_FRAME=1"}));
        ASSERT_GT(run.pid, 0);
        readUntil(run, "first-frame", 20000);
        // The host is running its window by now, and nothing asked it to leave after the first
        // frame, so the signal is what ends it. Left to its default action, SIGTERM would show as
        // signal 15 and exitCode -1.
        ASSERT_TRUE(run.stdoutText.contains("first-frame")) << run.stderrText.constData();
        ::kill(run.pid, signalNumber);
        finish(run);
        EXPECT_EQ(run.signal, 0) << signalNumber;
        EXPECT_EQ(run.exitCode, 0) << signalNumber;
    }
}

// The host's start loads nothing of Qt Multimedia and its audio stack: the media plugins come later, from
// their own module, when the app first asks for sound, recording or a device check.
TEST_F(RunnerProgram, TheFirstFrameLoadsNoMultimedia)
{
    HostRun run = start({}, environment({"TELVI_REPORT_FIRST_FRAME=1"}));
    ASSERT_GT(run.pid, 0);
    readUntil(run, "first-frame", 20000);
    ASSERT_TRUE(run.stdoutText.contains("first-frame")) << run.stderrText.constData();
    QFile maps(QStringLiteral("/proc/%1/maps").arg(run.pid));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    // The maps exist only while the process lives, so they are read before the SIGTERM below.
    const QByteArray mapped = maps.readAll();
    EXPECT_TRUE(mapped.contains("libQt6Gui")) << "the maps were read while the host ran";
    for (const char *library : {"libQt6Multimedia", "libpulse", "libsndfile", "libavcodec", "media.so"})
        EXPECT_FALSE(mapped.contains(library)) << library << " is loaded at the first frame";
    ::kill(run.pid, SIGTERM);
    finish(run);
    EXPECT_EQ(run.exitCode, 0);

    // An app that asks for sound gets it: the module beside the app library is loaded then.
    HostRun asking = start({"look-up-audio"}, environment({"TELVI_REPORT_FIRST_FRAME=1"}));
    ASSERT_GT(asking.pid, 0);
    readUntil(asking, "first-frame", 20000);
    ASSERT_TRUE(asking.stdoutText.contains("first-frame")) << asking.stderrText.constData();
    QFile askingMaps(QStringLiteral("/proc/%1/maps").arg(asking.pid));
    ASSERT_TRUE(askingMaps.open(QIODevice::ReadOnly));
    const QByteArray loaded = askingMaps.readAll();
    EXPECT_TRUE(loaded.contains("runner_host/data/media.so")) << asking.stderrText.constData();
    EXPECT_TRUE(loaded.contains("libQt6Multimedia"));
    ::kill(asking.pid, SIGTERM);
    finish(asking);
    EXPECT_EQ(asking.exitCode, 0);
}

TEST_F(RunnerProgram, AFatalSignalLeavesTheCrashLineAndStillKills)
{
    // The child inherits the limit: no core file for a crash caused on purpose.
    rlimit saved{};
    ::getrlimit(RLIMIT_CORE, &saved);
    // Only the soft limit drops, because a lowered hard limit could not be raised again without
    // privileges. The limit belongs to the whole test process, so it is restored as soon as the
    // child has its copy.
    rlimit noCore = saved;
    noCore.rlim_cur = 0;
    ::setrlimit(RLIMIT_CORE, &noCore);
    HostRun run = start({}, environment({"TELVI_REPORT_FIRST_FRAME=1"}));
    ::setrlimit(RLIMIT_CORE, &saved);
    ASSERT_GT(run.pid, 0);
    readUntil(run, "first-frame", 20000);
    ::kill(run.pid, SIGSEGV);
    finish(run);
    // The process must die of the signal itself; a handler that ended with an exit call would
    // leave 0 here.
    EXPECT_EQ(run.signal, SIGSEGV);
    QFile log(home.path() + QStringLiteral("/MarvoDesktop/Diagnostics/last-native-crash.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray line = log.readAll();
    // The ending checked below takes 23 of the 43 bytes: 11 for " exception=", 10 for the number
    // and 2 for the line end. SIGSEGV is 11, hence 0x0000000B.
    EXPECT_EQ(line.size(), 43);
    EXPECT_TRUE(line.endsWith(" exception=0x0000000B\r\n")) << line.constData();
}

} // namespace

} // namespace runner_program_test
