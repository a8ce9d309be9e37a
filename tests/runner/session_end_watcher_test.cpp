#include "runner/platform/session_end_watcher.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>

namespace session_end_watcher_test {

namespace {

TEST(RunnerSessionEnd, TerminationSignalsArriveOnTheMainThread)
{
    for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
        SessionEndWatcher watcher;
        ASSERT_TRUE(watcher.isInstalled());
        QSignalSpy ending(&watcher, &SessionEndWatcher::sessionEnding);
        ASSERT_EQ(::raise(signalNumber), 0);
        // The handler only queued the signal: nothing is emitted inside it.
        EXPECT_EQ(ending.count(), 0);
        ASSERT_TRUE(ending.wait(3000)) << signalNumber;
        EXPECT_EQ(ending.takeFirst().at(0).toInt(), signalNumber);
    }
    // With the watcher gone the default action is back (checked without raising it).
    struct sigaction current {};
    ::sigaction(SIGTERM, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
}

} // namespace

} // namespace session_end_watcher_test
