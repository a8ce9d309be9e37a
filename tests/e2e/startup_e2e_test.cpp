#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include "tests/support/wait_until.h"

#include "devservice/dev_service.h"

namespace startup_e2e_test {

namespace {

struct ProgramRun {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString out;
    QStringList logEvents;
};

QStringList logEventsIn(const QString &path)
{
    QStringList events;
    QFile log(path);
    if (log.open(QIODevice::ReadOnly)) {
        static const QRegularExpression line(QStringLiteral("^\\S+Z (\\S+)"));
        for (const QString &l :
             QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const auto m = line.match(l);
            if (m.hasMatch())
                events << m.captured(1);
        }
    }
    return events;
}

// Starts the real host against an in-process devservice, waits until it has drawn its first frame and its
// diagnostics log holds the start-up's "ready" event (however long start-up takes on a loaded machine), then
// ends it the way the session does (SIGTERM) and reads back the log it wrote into its own data folder.
ProgramRun runPelorin(const QString &home, const QProcessEnvironment &extra = {})
{
    DevService service;
    if (service.start() == 0)
        return {};
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("LOCALAPPDATA"), QString());
    env.insert(QStringLiteral("TELVI_REPORT_FIRST_FRAME"), QStringLiteral("1"));
    env.remove(QStringLiteral("TELVI_EXIT_AFTER_FIRST_FRAME"));
    env.insert(QStringLiteral("TELVI_API_BASE_URL"), service.baseUrl());
    for (const QString &key : extra.keys())
        env.insert(key, extra.value(key));
    const QString logPath = home + QStringLiteral("/data/MarvoDesktop/Diagnostics/desktop.log");
    const int readyBefore = logEventsIn(logPath).count(QStringLiteral("startup.ready"));

    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TELVI_PELORIN), {});
    ProgramRun run;
    // The devservice lives on this thread, so the wait keeps the event loop turning; the bound only limits a
    // client that never gets there.
    const bool ready = test_wait::until(
        [&] {
            run.out += QString::fromUtf8(process.readAllStandardOutput());
            return process.state() == QProcess::NotRunning ||
                   (run.out.contains(QStringLiteral("first-frame")) &&
                    logEventsIn(logPath).count(QStringLiteral("startup.ready")) > readyBefore);
        },
        120000);
    if (ready && process.state() != QProcess::NotRunning)
        process.terminate();
    const bool finished =
        test_wait::until([&] { return process.state() == QProcess::NotRunning; }, ready ? 60000 : 0);
    if (!finished) {
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    run.exitCode = process.exitCode();
    run.status = process.exitStatus();
    run.out += QString::fromUtf8(process.readAllStandardOutput());
    run.logEvents = logEventsIn(logPath);
    return run;
}

} // namespace

TEST(E2eStartup, RealProgramRunsTheFourStepsInOrderReachesItsFirstFrameAndEndsCleanly)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const ProgramRun run = runPelorin(home.path());

    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains(QRegularExpression(QStringLiteral("first-frame \\d+"))))
        << run.out.toStdString();
    const QStringList expected = {QStringLiteral("startup.window"), QStringLiteral("startup.preferences"),
                                  QStringLiteral("startup.youth_mode"), QStringLiteral("startup.network"),
                                  QStringLiteral("startup.ready")};
    ASSERT_GE(run.logEvents.size(), expected.size()) << run.logEvents.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(run.logEvents.mid(0, expected.size()).join(QLatin1Char(' ')).toStdString(),
              expected.join(QLatin1Char(' ')).toStdString());
}

// What the launch page does not draw is not loaded for it: the payload cipher's library comes with the first
// request that needs it (the endpoints here refuse, so no request gets a reply), the HTML parser with the
// first legal page or system notice, and no image plugin is asked to read anything.
TEST(E2eStartup, TheLaunchPageIsDrawnWithoutTheCipherLibraryOrOtherImageFormats)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("LOCALAPPDATA"), QString());
    env.insert(QStringLiteral("TELVI_REPORT_FIRST_FRAME"), QStringLiteral("1"));
    env.remove(QStringLiteral("TELVI_EXIT_AFTER_FIRST_FRAME"));
    env.remove(QStringLiteral("TELVI_EXIT_AFTER_LAUNCH_PAGE"));
    env.insert(QStringLiteral("TELVI_API_BASE_URL"), QStringLiteral("http://127.0.0.1:9"));
    env.insert(QStringLiteral("TELVI_IM_ENDPOINT"), QStringLiteral("ws://127.0.0.1:9/websocket"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TELVI_PELORIN), {});
    ASSERT_TRUE(process.waitForStarted(30000));
    QString out;
    QByteArray mapped;
    test_wait::until(
        [&] {
            out += QString::fromUtf8(process.readAllStandardOutput());
            if (!out.contains(QStringLiteral("launch-page")) || process.state() == QProcess::NotRunning)
                return process.state() == QProcess::NotRunning;
            QFile maps(QStringLiteral("/proc/%1/maps").arg(process.processId()));
            if (maps.open(QIODevice::ReadOnly))
                mapped = maps.readAll();
            return true;
        },
        120000);
    process.kill();
    process.waitForFinished(10000);
    ASSERT_TRUE(out.contains(QStringLiteral("launch-page"))) << out.toStdString();
    EXPECT_TRUE(mapped.contains("/data/app.so")) << "the maps were read while the host ran";
    for (const char *library :
         {"libcrypto.so", "libxml2.so", "libqtiff", "libqwebp", "libqmng", "libqjpeg", "libqgif"})
        EXPECT_FALSE(mapped.contains(library)) << library << " is loaded by the launch page";
}

TEST(E2eStartup, SecondLaunchAppendsToTheSameLog)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    runPelorin(home.path());
    const ProgramRun second = runPelorin(home.path());
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.logEvents.count(QStringLiteral("startup.ready")), 2)
        << second.logEvents.join(QLatin1Char(' ')).toStdString();
}

} // namespace startup_e2e_test
