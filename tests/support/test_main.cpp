#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/process_state.h"

namespace {

// Before each test: every registered piece of process-wide state goes back to its start-up value, and the
// test gets a temporary folder of its own (TMPDIR), so no test sees what another left behind, whatever the
// order, and test programs running side by side never share a temporary file.
class FreshProcessState : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo &) override
    {
        m_tmp = std::make_unique<QTemporaryDir>(m_root + QStringLiteral("/test-XXXXXX"));
        if (m_tmp->isValid()) {
            qputenv("TMPDIR", m_tmp->path().toUtf8());
            // A home of its own too: caches and databases kept under the home (the conversation cache, the
            // settings) start empty for every test instead of carrying one test's data into the next.
            const QString home = m_tmp->path() + QStringLiteral("/home");
            QDir().mkpath(home);
            setHome(home);
        }
        if (!process_state::resetAll())
            ADD_FAILURE() << "a reset of process-wide state failed (see stderr)";
    }

    void OnTestEnd(const ::testing::TestInfo &) override
    {
        // What the test left under way ends while its folder is still there: a cache closes its file on
        // its own thread (and waits for the work under way there) before the folder is removed, instead of
        // still writing into it while it goes, and what the test made does not live on into the next one.
        if (!process_state::resetAll())
            ADD_FAILURE() << "a reset of process-wide state after the test failed (see stderr)";
        qputenv("TMPDIR", m_root.toUtf8());
        setHome(m_processHome);
        m_tmp.reset();
    }

    FreshProcessState(QString root, QString processHome)
        : m_root(std::move(root)), m_processHome(std::move(processHome))
    {
    }

    static void setHome(const QString &home)
    {
        qputenv("HOME", home.toUtf8());
        qputenv("XDG_DATA_HOME", (home + "/.local/share").toUtf8());
        qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
        qputenv("XDG_CACHE_HOME", (home + "/.cache").toUtf8());
    }

private:
    QString m_root;
    QString m_processHome;
    std::unique_ptr<QTemporaryDir> m_tmp;
};

// A test that hangs says where before the test runner kills its program: when one test has run past the bound
// (TELVI_TEST_HANG_SECONDS, 240 s by default: well under a program's time limit, far over any test's run), every
// thread's stack is printed through gdb where the machine has it, then the program aborts. A wait with a bound
// ends a failing test by itself; this catches the wait that has none.
class HangWatchdog : public ::testing::EmptyTestEventListener {
public:
    explicit HangWatchdog(std::chrono::seconds bound) : m_bound(bound)
    {
        // gdb, a child of this process, may attach to it whatever the machine's ptrace rule.
        prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
        m_thread = std::thread([this] { watch(); });
    }
    ~HangWatchdog() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    void OnTestStart(const ::testing::TestInfo &info) override
    {
        std::lock_guard lock(m_mutex);
        m_test = std::string(info.test_suite_name()) + "." + info.name();
        m_deadline = std::chrono::steady_clock::now() + m_bound;
        m_running = true;
        m_changed.notify_all();
    }
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        std::lock_guard lock(m_mutex);
        m_running = false;
        m_changed.notify_all();
    }

private:
    void watch()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            if (!m_running) {
                m_changed.wait(lock);
                continue;
            }
            const auto deadline = m_deadline;
            if (m_changed.wait_until(lock, deadline) != std::cv_status::timeout || !m_running ||
                m_deadline != deadline || m_stop)
                continue;
            std::fprintf(stderr, "\n%s has run for %lld s without ending: the stacks of every thread follow\n",
                         m_test.c_str(), static_cast<long long>(m_bound.count()));
            std::fflush(stderr);
            const std::string command = "gdb -batch -nx -p " + std::to_string(getpid()) +
                                        " -ex 'thread apply all bt' </dev/null 1>&2";
            if (std::system("command -v gdb >/dev/null 2>&1") != 0 || std::system(command.c_str()) != 0)
                std::fprintf(stderr, "(no stacks: gdb is missing or could not attach)\n");
            std::abort();
        }
    }

    const std::chrono::seconds m_bound;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_test;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_running = false;
    bool m_stop = false;
    std::thread m_thread;
};

std::chrono::seconds hangBound()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("TELVI_TEST_HANG_SECONDS", &ok);
    return std::chrono::seconds(ok && seconds > 0 ? seconds : 240);
}

// What the last test left under way winds down as every other test's does when the next one starts: the
// process-wide state is reset and the event loop runs until it has been idle for a while (within a bound), so
// no reply, queued call or sleep of that test is left holding a suspended coroutine when the program ends.
void windDownAfterTheLastTest()
{
    if (!process_state::resetAll())
        std::fprintf(stderr, "a reset of process-wide state failed after the last test (see above)\n");
    constexpr int kIdleMs = 100;
    constexpr int kBoundMs = 5000;
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher)
        return;
    const QDeadlineTimer bound(kBoundMs);
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < kIdleMs && !bound.hasExpired()) {
        QCoreApplication::sendPostedEvents();
        if (dispatcher->processEvents(QEventLoop::AllEvents))
            idle.restart();
        else
            QThread::msleep(2); // a timer or another thread's answer may still be due
    }
}

} // namespace

// Every test executable runs offscreen with its own temporary home, so preferences, databases and
// diagnostics written by the code under test never touch the developer's own files.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/.cache").toUtf8());
    const QString tmpRoot = home.path() + QStringLiteral("/tmp");
    QDir().mkpath(tmpRoot);
    qputenv("TMPDIR", tmpRoot.toUtf8());
    qunsetenv("LOCALAPPDATA");
    QStandardPaths::setTestModeEnabled(true);

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("TelviTest"));
    QApplication::setApplicationName(QStringLiteral("telvi-tests"));
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshProcessState(tmpRoot, home.path()));
    ::testing::UnitTest::GetInstance()->listeners().Append(new HangWatchdog(hangBound()));
    const int failed = RUN_ALL_TESTS();
    windDownAfterTheLastTest();
    return failed;
}
