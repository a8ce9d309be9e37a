#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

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
    const int failed = RUN_ALL_TESTS();
    windDownAfterTheLastTest();
    return failed;
}
