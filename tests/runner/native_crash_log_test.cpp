/*
 * Checks the crash log at two levels: its line formatter and path rule are called directly, and
 * the installed handler is exercised by a child program that dies on purpose. The child finds its
 * log folder through LOCALAPPDATA, which each run points into a temporary directory. After the
 * child has been reaped, the tests look at how it died and what it left on disk. The handler must
 * leave its line without hiding the signal from the parent.
 */
#include "runner/platform/native_crash_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <ctime>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <vector>

// POSIX leaves it to the program to declare this variable.
extern char **environ;

namespace native_crash_log_test {

namespace {

long long realtimeSeconds()
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec);
}

TEST(RunnerNativeCrashLog, LineFormat)
{
    struct Case {
        long long seconds;
        unsigned code;
        const char *expected;
    };
    // The dates cover the epoch itself, the last second of a leap day, the day after one in 2000,
    // and the end of 2099. The codes show padding to eight upper-case digits: 11 becomes
    // 0x0000000B.
    const Case cases[] = {
        {1797192349, 0xC0000005u, "2026-12-13T20:05:49Z exception=0xC0000005\r\n"},
        {0, 11, "1970-01-01T00:00:00Z exception=0x0000000B\r\n"},
        {1709251199, 6, "2024-02-29T23:59:59Z exception=0x00000006\r\n"},
        {951868800, 0xFFFFFFFFu, "2000-03-01T00:00:00Z exception=0xFFFFFFFF\r\n"},
        {4102444799, 7, "2099-12-31T23:59:59Z exception=0x00000007\r\n"},
    };
    for (const Case &c : cases) {
        char buffer[native_crash_log::kLineBufferSize];
        // Filled with a visible letter, so a byte the formatter skipped shows up in the comparison
        // instead of passing as a lucky zero.
        std::memset(buffer, 'x', sizeof buffer);
        const int length = native_crash_log::formatCrashLine(buffer, sizeof buffer, c.seconds, c.code);
        // 20 characters of time stamp, a space, 20 for "exception=0x" with its eight digits, and
        // CR LF make 43.
        ASSERT_EQ(length, 43) << c.expected;
        EXPECT_EQ(std::string(buffer, static_cast<size_t>(length)), c.expected);
    }
    // Exactly as long as the text, with no byte to spare. The formatter must refuse with 0 rather
    // than cut the line short.
    char small[43];
    EXPECT_EQ(native_crash_log::formatCrashLine(small, sizeof small, 0, 1), 0);
    char buffer[native_crash_log::kLineBufferSize];
    // Times before 1970 are refused in the same way.
    EXPECT_EQ(native_crash_log::formatCrashLine(buffer, sizeof buffer, -1, 1), 0);
}

TEST(RunnerNativeCrashLog, FolderLengthRule)
{
    // The slash and 211 letters make 212. The fixed tail adds 47 characters, giving 259, and a
    // terminator makes 260; one more letter goes over and yields an empty path.
    const QString at212 = QStringLiteral("/") + QString(211, QLatin1Char('a'));
    const QString path = native_crash_log::crashFilePathFor(at212);
    EXPECT_EQ(path, at212 + QStringLiteral("/MarvoDesktop/Diagnostics/last-native-crash.log"));
    EXPECT_EQ(path.size() + 1, 260);
    EXPECT_TRUE(native_crash_log::crashFilePathFor(at212 + QLatin1Char('a')).isEmpty());
    EXPECT_TRUE(native_crash_log::crashFilePathFor(QString()).isEmpty());
    // The limit counts characters, not bytes: 212 Chinese characters still fit.
    EXPECT_FALSE(native_crash_log::crashFilePathFor(QString(212, QChar(0x6587))).isEmpty());
}

// A child that could not be started keeps these defaults, which match neither a signal death nor a
// normal exit.
struct ChildOutcome {
    bool signalled = false;
    int signal = 0;
    int exitCode = -1;
};

// Runs the crash child with LOCALAPPDATA set to `folder` and waits for it to end.
ChildOutcome runCrashChild(const QString &folder, const char *mode)
{
    // The environment is copied without any LOCALAPPDATA entry, so the one added below is the only
    // one the child sees.
    std::vector<std::string> environment;
    std::string sanitizerOptions;
    for (char **e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "ASAN_OPTIONS=", 13) == 0)
            sanitizerOptions = *e + 13;
        else if (std::strncmp(*e, "LOCALAPPDATA=", 13) != 0)
            environment.emplace_back(*e);
    }
    environment.push_back("LOCALAPPDATA=" + folder.toStdString());
    // In an AddressSanitizer build the sanitizer's own fault handlers would turn the crash into exit(1)
    // whenever the crash log is not installed; the child must die by its signal as in a release build.
    // Other builds ignore the variable.
    if (!sanitizerOptions.empty())
        sanitizerOptions += ':';
    // The caller's options are kept and these go last, so that they win over earlier settings of
    // the same flags.
    sanitizerOptions += "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0";
    environment.push_back("ASAN_OPTIONS=" + sanitizerOptions);
    // These pointers lead into the strings of environment, which must not grow or change from here
    // until the spawn.
    std::vector<char *> envp;
    for (std::string &entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::string program = RUNNER_CRASH_CHILD;
    std::string argument = mode;
    char *argv[] = {program.data(), argument.data(), nullptr};

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    pid_t pid = 0;
    ChildOutcome outcome;
    const int spawned = posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv, envp.data());
    posix_spawnattr_destroy(&attributes);
    EXPECT_EQ(spawned, 0) << program;
    if (spawned != 0)
        return outcome;
    int status = 0;
    // A signal arriving in the test process can interrupt the wait; without the retry, status
    // would stay 0 and read as a normal exit.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    outcome.signalled = WIFSIGNALED(status);
    outcome.signal = outcome.signalled ? WTERMSIG(status) : 0;
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

// A file that is missing or cannot be opened gives an empty array, which then fails the size or
// content check of the caller.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

const QRegularExpression kLine(
    QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})Z exception=0x([0-9A-F]{8})\r\n$"));

TEST(RunnerNativeCrashLog, CrashWritesOneLineAndTheChildStillDiesByItsSignal)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString crashFile = dir.path() + QStringLiteral("/MarvoDesktop/Diagnostics/last-native-crash.log");
    struct Case {
        const char *mode;
        int signal;
    };
    // The child makes a real invalid store for "segv", calls abort() for "abort", and raises any
    // other argument as a signal number. The numbers are the Linux ones.
    const Case cases[] = {{"segv", SIGSEGV}, {"abort", SIGABRT}, {"7", SIGBUS}, {"8", SIGFPE}, {"4", SIGILL}};
    for (const Case &c : cases) {
        // The crash stamp is CLOCK_REALTIME cut to whole seconds; std::time() may read a coarser clock that
        // lags behind it across a second boundary, so the bounds are read the crash log's way.
        const long long before = realtimeSeconds();
        const ChildOutcome outcome = runCrashChild(dir.path(), c.mode);
        const long long after = realtimeSeconds();
        EXPECT_TRUE(outcome.signalled) << c.mode << " exit " << outcome.exitCode;
        EXPECT_EQ(outcome.signal, c.signal) << c.mode;

        // Each crash replaces the previous line: the file always holds exactly one.
        const QByteArray content = readAll(crashFile);
        ASSERT_EQ(content.size(), 43) << c.mode << ": " << content.constData();
        const QRegularExpressionMatch match = kLine.match(QString::fromLatin1(content));
        ASSERT_TRUE(match.hasMatch()) << content.constData();
        // The code in the line is the signal number in hexadecimal: SIGSEGV, 11, must read
        // 0000000B.
        EXPECT_EQ(match.captured(7), QStringLiteral("%1").arg(c.signal, 8, 16, QLatin1Char('0')).toUpper());
        // The first 20 characters are the stamp. Its trailing Z makes Qt read it as UTC, in line
        // with the epoch seconds it is compared to.
        QDateTime stamp = QDateTime::fromString(QString::fromLatin1(content.left(20)), Qt::ISODate);
        ASSERT_TRUE(stamp.isValid()) << content.constData();
        EXPECT_GE(stamp.toSecsSinceEpoch(), static_cast<qint64>(before));
        EXPECT_LE(stamp.toSecsSinceEpoch(), static_cast<qint64>(after));
    }
}

TEST(RunnerNativeCrashLog, DoesNotWriteThroughALinkAtTheCrashFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString diagnostics = dir.path() + QStringLiteral("/MarvoDesktop/Diagnostics");
    ASSERT_TRUE(QDir().mkpath(diagnostics));
    const QString victim = dir.path() + QStringLiteral("/victim.txt");
    {
        // The inner scope closes the file, so its text is on disk before the child runs.
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    ASSERT_TRUE(QFile::link(victim, diagnostics + QStringLiteral("/last-native-crash.log")));
    // The link must cost only the log line: the child still has to die by its signal, and the
    // link's target must keep its text.
    const ChildOutcome outcome = runCrashChild(dir.path(), "segv");
    EXPECT_TRUE(outcome.signalled);
    EXPECT_EQ(outcome.signal, SIGSEGV);
    EXPECT_EQ(readAll(victim), QByteArray("keep me"));
}

TEST(RunnerNativeCrashLog, FolderOverTheLimitLeavesNoLogAndNoFolders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        int length;
        bool logged;
    };
    for (const Case c : {Case{212, true}, Case{213, false}}) {
        QString folder = dir.path() + QStringLiteral("/");
        // Pads the temporary path to the exact length wanted. The folder is not created here, so
        // finding the log in it shows that the child made the folders too.
        folder += QString(c.length - folder.size(), QLatin1Char(c.logged ? 'y' : 'n'));
        ASSERT_EQ(folder.size(), c.length);
        const ChildOutcome outcome = runCrashChild(folder, "segv");
        EXPECT_TRUE(outcome.signalled) << c.length;
        EXPECT_EQ(outcome.signal, SIGSEGV) << c.length;
        EXPECT_EQ(
            QFileInfo::exists(folder + QStringLiteral("/MarvoDesktop/Diagnostics/last-native-crash.log")),
            c.logged)
            << c.length;
        // Over the limit not even the first folder may appear, so the length has to be checked
        // before anything is created.
        EXPECT_EQ(QFileInfo::exists(folder + QStringLiteral("/MarvoDesktop")), c.logged) << c.length;
    }
}

} // namespace

} // namespace native_crash_log_test
