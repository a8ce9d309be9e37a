/*
 * Runs a helper program whose widget throws from a key handler, and checks from its exit code and
 * output that the application object caught the exception and went on to the next event. The
 * helper quits only on the second key event, so a clean exit proves the loop survived. Using a
 * separate process keeps a crash or hang out of the test runner.
 */
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace host_application_test {

namespace {

// The defaults describe a failed run, so a child that never gets going cannot pass as a good one.
struct ChildRun {
    bool finished = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int exitCode = -1;
    QString out;
    QString err;
};

ChildRun runErrorChild(const QStringList &arguments)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(RUNNER_ERROR_CHILD), arguments);
    ChildRun run;
    // A blocking wait on another process; the bound only limits a hanging child.
    run.finished = child.waitForFinished(60000);
    if (!run.finished) {
        // Killing alone is not enough: the second wait reaps the child, so that the status and
        // output read below are final.
        child.kill();
        child.waitForFinished();
    }
    run.status = child.exitStatus();
    run.exitCode = child.exitCode();
    run.out = QString::fromUtf8(child.readAllStandardOutput());
    run.err = QString::fromUtf8(child.readAllStandardError());
    return run;
}

} // namespace

TEST(RunnerHostApplication, ExceptionFromAnEventHandlerReachesTheHookAndTheLoopCarriesOn)
{
    const ChildRun run = runErrorChild({QStringLiteral("hook")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, QProcess::NormalExit) << run.err.toStdString();
    EXPECT_EQ(run.exitCode, 0);
    // The order matters too: the hook reports the first key event before the second one prints its
    // line.
    EXPECT_EQ(run.out, QStringLiteral("hook HandlerFault event dispatch\ncarried-on\n"))
        << run.out.toStdString();
}

TEST(RunnerHostApplication, WithoutAHookTheHostNamesTheErrorTypeAndCarriesOn)
{
    const ChildRun run = runErrorChild({});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, QProcess::NormalExit) << run.err.toStdString();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, QStringLiteral("carried-on\n"));
    EXPECT_TRUE(run.err.contains(QStringLiteral("Uncaught error in event dispatch:")))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("HandlerFault"))) << run.err.toStdString();
    // The message may carry user content; only the type is written.
    EXPECT_FALSE(run.err.contains(QStringLiteral("private message text")));
}

} // namespace host_application_test
