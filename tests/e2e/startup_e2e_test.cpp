#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include "devservice/dev_service.h"

namespace {

struct ProgramRun {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString out;
    QStringList logEvents;
};

// Starts the real host against an in-process devservice, lets it reach its first frame and quit, and
// reads back the diagnostics log it wrote into its own private data folder.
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
    env.insert(QStringLiteral("TELVI_EXIT_AFTER_FIRST_FRAME"), QStringLiteral("1"));
    env.insert(QStringLiteral("TELVI_API_BASE_URL"), service.baseUrl());
    for (const QString &key : extra.keys())
        env.insert(key, extra.value(key));

    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TELVI_PELORIN), {});
    ProgramRun run;
    // The devservice lives on this thread, so keep the event loop turning while the client runs.
    const bool finished = QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000);
    if (!finished) {
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    run.exitCode = process.exitCode();
    run.status = process.exitStatus();
    run.out = QString::fromUtf8(process.readAllStandardOutput());

    QFile log(home + QStringLiteral("/data/MarvoDesktop/Diagnostics/desktop.log"));
    if (log.open(QIODevice::ReadOnly)) {
        static const QRegularExpression line(QStringLiteral("^\\S+Z (\\S+)"));
        for (const QString &l : QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const auto m = line.match(l);
            if (m.hasMatch())
                run.logEvents << m.captured(1);
        }
    }
    return run;
}

} // namespace

TEST(E2eStartup, RealProgramRunsTheFourStepsInOrderAndReachesItsFirstFrame)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const ProgramRun run = runPelorin(home.path());

    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains(QRegularExpression(QStringLiteral("first-frame \\d+")))) << run.out.toStdString();
    const QStringList expected = {QStringLiteral("startup.window"), QStringLiteral("startup.preferences"),
                                  QStringLiteral("startup.youth_mode"), QStringLiteral("startup.network"),
                                  QStringLiteral("startup.ready")};
    ASSERT_GE(run.logEvents.size(), expected.size()) << run.logEvents.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(run.logEvents.mid(0, expected.size()).join(QLatin1Char(' ')).toStdString(),
              expected.join(QLatin1Char(' ')).toStdString());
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
