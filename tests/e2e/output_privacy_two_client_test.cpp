#include <QFile>

#include <gtest/gtest.h>

#include <optional>

#include "devservice/account_endpoints.h"
#include "tests/e2e/two_client_fixture.h"
#include "tests/support/e2e_client.h"
#include "tests/support/scoped_env.h"

namespace output_privacy_two_client_test {

using namespace two_client;

// What a client process wrote to its standard error (the driver keeps it in its log file).
QString outputOf(const E2eClient &c)
{
    QFile log(c.logPath());
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

// B receives A's text; afterwards the output of B (and of A) is read.
class OutputPrivacyTest : public TwoClientTest {
protected:
    struct Run {
        QString fp;
        QString outputA;
        QString outputB;
    };
    Run exchange()
    {
        E2eClient &a = client(QStringLiteral("ua"), kNickname);
        E2eClient &b = client(QStringLiteral("ub"), QStringLiteral("Bob"));
        const std::optional<Json> sent = send(a, QStringLiteral("ub"), QStringLiteral("Bob"), kText);
        Run run;
        if (!sent) {
            ADD_FAILURE() << "A could not send";
            return run;
        }
        run.fp = q(sent->value("fp", Json()));
        expectState(
            b, QStringLiteral("ua"), [&](const Json &s) { return messageWithFp(s, run.fp) != nullptr; },
            "B shows A's message");
        run.outputA = outputOf(a);
        run.outputB = outputOf(b);
        return run;
    }
    QStringList tokens()
    {
        QStringList out;
        for (const char *uid : {"ua", "ub"}) {
            if (const auto account = AccountEndpoints::of(dev()).account(QString::fromLatin1(uid)))
                out << account->tokens;
        }
        return out;
    }

    const QString kNickname = QStringLiteral("昵称Qz7");
    const QString kText = QStringLiteral("悄悄话-Wm4 只给你");
};

TEST_F(OutputPrivacyTest, AReleaseClientPrintsFrameKindsAndIdsButNoTextNicknameOrToken)
{
#ifdef QT_DEBUG
    const ScopedEnv release("TELVI_DEBUG_LOG", "0"); // a debug build prints the whole unless told not to
#else
    const ScopedEnv release("TELVI_DEBUG_LOG", ""); // what the release build does by itself
#endif
    const Run run = exchange();
    ASSERT_FALSE(run.fp.isEmpty());
    // The received frame is in B's output, by its kind and fingerprint.
    EXPECT_TRUE(run.outputB.contains(QStringLiteral("[typeu=3] IM通道收到"))) << run.outputB.toStdString();
    EXPECT_TRUE(run.outputB.contains(run.fp));
    const QStringList secrets = QStringList{kText, QStringLiteral("Wm4"), kNickname} + tokens();
    for (const QString &output : {run.outputA, run.outputB}) {
        for (const QString &secret : secrets)
            EXPECT_FALSE(output.contains(secret)) << secret.toStdString();
    }
}

TEST_F(OutputPrivacyTest, TheDebugSwitchPrintsTheWholeFrame)
{
    const ScopedEnv debug("TELVI_DEBUG_LOG", "1");
    const Run run = exchange();
    ASSERT_FALSE(run.fp.isEmpty());
    EXPECT_TRUE(run.outputB.contains(kText)) << run.outputB.toStdString();
    EXPECT_TRUE(run.outputB.contains(kNickname));
}

} // namespace output_privacy_two_client_test
