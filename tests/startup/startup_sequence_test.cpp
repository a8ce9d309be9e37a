/*
 * Drives the start-up screen with fake steps and checks how it goes through them, fails, times out
 * and retries, and which diagnostics it records. A fake step counts its calls and can hang on a
 * gate timer, fail at its end or throw when called; the test changes these switches while the
 * screen runs. Tests start a run directly, by showing the screen or by its retry button, then wait
 * until it is idle or has built the app. A failed step is called anew on retry, but a timed-out
 * one is awaited further, so the call counts tell the two apart. The last tests check the real
 * entry point: its steps, the window size wait and the navigator key.
 */
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include "tests/support/wait_until.h"

#include <QElapsedTimer>

#include <algorithm>
#include <coroutine>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/desktop/desktop_diagnostics.h"
#include "app/desktop/desktop_diagnostics_button.h"
#include "app/generated/toolkit_locale.h"
#include "app/main.h"
#include "app/startup/desktop_startup.h"
#include "app/startup/window_size_wait.h"
#include "app/utils/detached_task.h"
#include "l10n/s.h"
#include "tests/support/startup_test_support.h"
#include "tests/support/timer_audit.h"

// At global scope so its diagnostics type name is plain.
struct StartupFakeStepError : std::runtime_error {
    StartupFakeStepError() : std::runtime_error("fake step failed") {}
};

namespace startup_sequence_test {

using namespace std::chrono_literals;

namespace {

// A step action the test steers: each call counts; an attempt may wait for its gate to open and may fail
// at its end (or throw before it returns an attempt at all).
struct FakeStep {
    // Raised before the action can throw, so a call that throws counts as well.
    int calls = 0;
    // Read when the action is called, so a change affects the next call and not an attempt already
    // waiting.
    bool gated = false;
    bool throwOnCall = false;
    // Read after the gate has opened, so a test can still decide the end of an attempt that is
    // already waiting.
    bool failAtEnd = false;
    // The gate of the latest gated call. It is null until such a call was made, so open() must
    // come after it.
    std::shared_ptr<QTimer> gate;

    // The timer fires from the event loop, so the attempt goes on during a later wait or drain and
    // not inside this call.
    void open() { gate->start(0); }
};

// Waits for the gate's next timeout. A plain connection, because a signal awaiter would bind the timeout's
// private argument as a null reference; held in a named local so no temporary lives inside the co_await.
struct GateAwaiter {
    QTimer *gate;
    // The coroutine suspends in every case, so even an opened gate needs a turn of the event loop.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        // The queued connection resumes the coroutine outside the timer's own signal emission. The
        // single-shot flag drops the connection after one delivery, since resuming a finished
        // coroutine is undefined.
        QObject::connect(
            gate, &QTimer::timeout, gate, [waiting] { waiting.resume(); },
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    }
    void await_resume() const noexcept {}
};

// One attempt of a fake step. It holds its own gate, so it keeps waiting on the right timer even
// if a later call stores a new one in the step. Without a gate it ends within the call.
QCoro::Task<void> fakeAttempt(std::shared_ptr<FakeStep> step, std::shared_ptr<QTimer> gate)
{
    if (gate) {
        GateAwaiter opened{gate.get()};
        co_await opened;
    }
    if (step->failAtEnd)
        throw StartupFakeStepError();
}

// Wraps a FakeStep as a start-up step. The action is a plain function, not a coroutine, so
// throwOnCall raises its exception out of the call itself, whereas failAtEnd leaves it in the
// returned task.
DesktopStartupStep makeStep(const QString &id, const QString &label, const std::shared_ptr<FakeStep> &step)
{
    return {id, label, [step]() -> QCoro::Task<void> {
                ++step->calls;
                if (step->throwOnCall)
                    throw StartupFakeStepError();
                std::shared_ptr<QTimer> gate;
                if (step->gated) {
                    gate = std::make_shared<QTimer>();
                    gate->setSingleShot(true);
                    // Makes the gate reachable for open(). The attempt receives the same pointer
                    // below.
                    step->gate = gate;
                }
                return fakeAttempt(step, gate);
            }};
}

class StartupSequence : public ::testing::Test {
protected:
    // Two tests call this again inside a loop to get fresh fakes with zero counts. It does not
    // reset builderCalls or builderThrows.
    void SetUp() override
    {
        S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt,
                              QStringLiteral("CN")}); // as the start-up screen speaks
        for (auto &step : fakes)
            step = std::make_shared<FakeStep>();
    }

    // The default limit leaves ungated steps ample time. Tests that want a time-out gate a step
    // and pass 60 ms.
    std::unique_ptr<DesktopStartup> makeScreen(std::chrono::milliseconds timeout = 5s)
    {
        QList<DesktopStartupStep> steps{
            makeStep(QStringLiteral("window"), QStringLiteral("窗口"), fakes[0]),
            makeStep(QStringLiteral("preferences"), QStringLiteral("个性化设置"), fakes[1]),
            makeStep(QStringLiteral("youth_mode"), QStringLiteral("使用保护设置"), fakes[2]),
            makeStep(QStringLiteral("network"), QStringLiteral("网络配置"), fakes[3]),
        };
        auto screen = std::make_unique<DesktopStartup>(
            steps,
            [this](QWidget *) -> QWidget * {
                // Counted before the possible throw, so a failing build is included.
                ++builderCalls;
                if (builderThrows)
                    throw std::runtime_error("builder failed");
                return new QLabel(QStringLiteral("root"));
            },
            timeout);
        screen->resize(480, 360);
        return screen;
    }

    // Starts a run without showing the window, so it does not depend on a first frame. It is also
    // used as a retry that bypasses the button.
    static void start(DesktopStartup &screen) { startDetached(screen._start(), "test start"); }
    // Idle means passed or failed, so callers check hasFailed() or builtApp() afterwards.
    static bool waitIdle(DesktopStartup &screen)
    {
        return test_wait::until([&] { return !screen.isRunning(); }, 5000);
    }

    DiagnosticsFolderScope diagnostics;
    std::shared_ptr<FakeStep> fakes[4];
    int builderCalls = 0;
    bool builderThrows = false;
};

} // namespace

TEST_F(StartupSequence, AllStepsPassInOrderAfterTheFirstFrameAndTheRootReplacesTheScreen)
{
    auto screen = makeScreen();
    EXPECT_EQ(screen->statusText(), QStringLiteral("正在启动 · 窗口"));
    EXPECT_EQ(screen->windowTitle(), QStringLiteral("Telvi"));
    EXPECT_TRUE(screen->spinner()->isVisibleTo(screen.get()));
    EXPECT_EQ(screen->spinner()->size(), QSize(22, 22));
    // The failure's controls are made only when a failure shows them.
    EXPECT_EQ(screen->retryButton(), nullptr);
    EXPECT_EQ(screen->diagnosticsButton(), nullptr);
    EXPECT_FALSE(screen->isRunning());
    EXPECT_EQ(fakes[0]->calls, 0) << "nothing runs before the first frame";

    // Showing the screen brings the first frame, and that alone starts the run here.
    screen->show();
    ASSERT_TRUE(test_wait::until([&] { return screen->builtApp() != nullptr; }, 5000));
    for (const auto &fake : fakes)
        EXPECT_EQ(fake->calls, 1);
    EXPECT_EQ(builderCalls, 1);
    // One past the last step, whose index is 3.
    EXPECT_EQ(screen->stepIndex(), 4);
    EXPECT_FALSE(screen->isRunning());
    auto *root = qobject_cast<QLabel *>(screen->builtApp());
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->isVisible());
    // Nothing of the start-up page remains.
    EXPECT_TRUE(
        test_wait::until([&] { return screen->findChildren<DesktopDiagnosticsButton *>().isEmpty(); }, 2000));
    EXPECT_EQ(screen->retryButton(), nullptr);

    // A step is recorded when it begins and adds nothing when it passes. The final entry stands
    // for the built app.
    EXPECT_EQ(diagnostics.events(), (QStringList{"startup.window", "startup.preferences",
                                                 "startup.youth_mode", "startup.network", "startup.ready"}));
}

TEST_F(StartupSequence, TheScreensOwnTextsFollowTheLoadedCatalogue)
{
    // Replaces the catalogue that SetUp loaded, and must come before the screen is made and takes
    // its texts.
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("TW")});
    fakes[3]->gated = true;
    auto screen = makeScreen(60ms);
    start(*screen);
    ASSERT_TRUE(test_wait::until([&] { return screen->hasFailed(); }, 5000));
    ASSERT_TRUE(waitIdle(*screen));
    // The step's label is the caller's; the frame around it and the button are the catalogue's.
    EXPECT_EQ(screen->statusText(), QStringLiteral("啟動未完成 · 网络配置"));
    EXPECT_EQ(screen->retryButton()->text(), QStringLiteral("重試"));
    fakes[3]->open();
}

TEST_F(StartupSequence, TimedOutStepIsRetriedByWaitingForTheSameAttempt)
{
    fakes[3]->gated = true;
    auto screen = makeScreen(60ms);
    start(*screen);
    ASSERT_TRUE(test_wait::until([&] { return screen->hasFailed(); }, 5000));
    ASSERT_TRUE(waitIdle(*screen));
    EXPECT_EQ(screen->statusText(), QStringLiteral("启动未完成 · 网络配置"));
    EXPECT_TRUE(screen->retryButton()->isVisibleTo(screen.get()));
    EXPECT_EQ(screen->retryButton()->text(), QStringLiteral("重试"));
    EXPECT_TRUE(screen->diagnosticsButton()->isVisibleTo(screen.get()));
    EXPECT_FALSE(screen->spinner()->isVisibleTo(screen.get()));
    // The index stays on the failed step, which is where the retry goes on.
    EXPECT_EQ(screen->stepIndex(), 3);

    // The abandoned attempt completes in the background; the retry takes its result without a new call.
    fakes[3]->open();
    // Lets the attempt finish before the click, so that the retry finds a result already there.
    test_wait::drain();
    screen->retryButton()->click();
    ASSERT_TRUE(test_wait::until([&] { return screen->builtApp() != nullptr; }, 5000));
    EXPECT_EQ(fakes[3]->calls, 1);
    EXPECT_EQ(fakes[0]->calls, 1);

    const QStringList records = diagnostics.records();
    // Four steps begin (0 to 3), the time-out is entry 4, the retry records the step again as 5
    // and the finished start is 6. The size is asserted first because at() needs valid indexes.
    ASSERT_GE(records.size(), 7);
    EXPECT_EQ(records.at(3), QStringLiteral("startup.network"));
    // A time-out record carries the error's type name and, on an indented second line, a place
    // under app/startup/.
    EXPECT_TRUE(
        records.at(4).startsWith(QStringLiteral("startup.network.failed _StartupTimeout\n  app/startup/")))
        << records.at(4).toStdString();
    EXPECT_EQ(records.at(5), QStringLiteral("startup.network"));
    EXPECT_EQ(records.at(6), QStringLiteral("startup.ready"));
}

TEST_F(StartupSequence, TimedOutAttemptThatFailedMeanwhileFailsTheRetryAtOnceThenTheNextRetryCallsAgain)
{
    fakes[1]->gated = true;
    auto screen = makeScreen(60ms);
    start(*screen);
    ASSERT_TRUE(test_wait::until([&] { return screen->hasFailed(); }, 5000));
    ASSERT_TRUE(waitIdle(*screen));

    // The attempt is still waiting and reads this flag once its gate opens, so it fails in the
    // background while no run is watching.
    fakes[1]->failAtEnd = true;
    fakes[1]->open();
    test_wait::drain();
    // This retry awaits the kept attempt and gets its stored error at once, without a second call.
    start(*screen);
    ASSERT_TRUE(waitIdle(*screen));
    EXPECT_TRUE(screen->hasFailed());
    EXPECT_EQ(fakes[1]->calls, 1) << "the kept attempt is awaited, not replaced";

    // The attempt has now really failed and is not kept, so the next retry calls the action again.
    // Ungated and without a failure, that call passes.
    fakes[1]->gated = false;
    fakes[1]->failAtEnd = false;
    start(*screen);
    ASSERT_TRUE(test_wait::until([&] { return screen->builtApp() != nullptr; }, 5000));
    EXPECT_EQ(fakes[1]->calls, 2);
    // The step failed twice, once by time-out and once by its own error. Only the second record
    // names the fake error, hence 2 and 1.
    EXPECT_EQ(diagnostics.events().count(QStringLiteral("startup.preferences.failed")), 2);
    EXPECT_EQ(diagnostics.records().count(QStringLiteral("startup.preferences.failed StartupFakeStepError")),
              1);
}

TEST_F(StartupSequence, FailedStepCallsItsActionAgainOnRetryAndPassedStepsDoNotRerun)
{
    // Both ways an action can fail: its attempt fails, or the call itself throws.
    for (bool throwOnCall : {false, true}) {
        SCOPED_TRACE(throwOnCall ? "throws when called" : "attempt fails");
        // Gives each pass fresh fakes, so the counts of 1 and 2 below hold in both.
        SetUp();
        fakes[1]->throwOnCall = throwOnCall;
        fakes[1]->failAtEnd = !throwOnCall;
        auto screen = makeScreen();
        start(*screen);
        ASSERT_TRUE(waitIdle(*screen));
        EXPECT_TRUE(screen->hasFailed());
        EXPECT_EQ(screen->statusText(), QStringLiteral("启动未完成 · 个性化设置"));

        fakes[1]->throwOnCall = false;
        fakes[1]->failAtEnd = false;
        start(*screen);
        ASSERT_TRUE(test_wait::until([&] { return screen->builtApp() != nullptr; }, 5000));
        EXPECT_EQ(fakes[0]->calls, 1);
        EXPECT_EQ(fakes[1]->calls, 2);
    }
    EXPECT_TRUE(diagnostics.log().contains("startup.preferences.failed StartupFakeStepError\n"));
}

TEST_F(StartupSequence, PressingRetryTwiceQuicklyStartsOneRun)
{
    fakes[2]->failAtEnd = true;
    auto screen = makeScreen();
    start(*screen);
    ASSERT_TRUE(waitIdle(*screen));
    ASSERT_TRUE(screen->hasFailed());

    fakes[2]->failAtEnd = false;
    // Holds the retry inside the third step, so that the second click and the direct start arrive
    // while it is running.
    fakes[2]->gated = true;
    screen->retryButton()->click();
    screen->retryButton()->click();
    // Bypasses the button, so the running state itself has to turn this start away, whatever the
    // button does with a second click.
    start(*screen);
    EXPECT_TRUE(screen->isRunning());
    EXPECT_FALSE(screen->hasFailed());
    EXPECT_EQ(screen->statusText(), QStringLiteral("正在启动 · 使用保护设置"));
    // One call from the failed run and one from the retry; the two extra triggers add none.
    EXPECT_EQ(fakes[2]->calls, 2);
    fakes[2]->open();
    ASSERT_TRUE(test_wait::until([&] { return screen->builtApp() != nullptr; }, 5000));
    EXPECT_EQ(fakes[2]->calls, 2);
    EXPECT_EQ(builderCalls, 1);
    EXPECT_EQ(diagnostics.events().count(QStringLiteral("startup.ready")), 1);
}

TEST_F(StartupSequence, FailingBuilderIsTheStepAppAndIsCalledAgainOnRetry)
{
    builderThrows = true;
    auto screen = makeScreen();
    start(*screen);
    ASSERT_TRUE(waitIdle(*screen));
    EXPECT_TRUE(screen->hasFailed());
    EXPECT_EQ(screen->statusText(), QStringLiteral("启动未完成 · 应用界面"));
    // The type name is written with a dot where C++ has "::".
    EXPECT_TRUE(diagnostics.log().contains("startup.app.failed std.runtime_error"));
    EXPECT_FALSE(diagnostics.events().contains(QStringLiteral("startup.ready")));

    builderThrows = false;
    start(*screen);
    ASSERT_TRUE(test_wait::until([&] { return screen->builtApp() != nullptr; }, 5000));
    EXPECT_EQ(builderCalls, 2);
    for (const auto &fake : fakes)
        EXPECT_EQ(fake->calls, 1);
    // Entries 0 to 3 are the four steps. Whatever follows comes from the builder, so a step run
    // again would show up here.
    EXPECT_EQ(diagnostics.events().mid(4), (QStringList{"startup.app.failed", "startup.ready"}))
        << "no step runs again";
}

TEST_F(StartupSequence, ScreenDisposedWhileWaitingEndsSilentlyOnPassButStillRecordsAFailure)
{
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "attempt fails" : "attempt passes");
        SetUp();
        // A scope for each pass, so the second one does not see the events of the first.
        DiagnosticsFolderScope scope;
        fakes[0]->gated = true;
        fakes[0]->failAtEnd = fails;
        auto screen = makeScreen();
        start(*screen);
        ASSERT_TRUE(screen->isRunning());
        // Destroys the screen while its run is suspended in the first step. The fake attempt owns
        // its step and gate through shared pointers and can still finish afterwards.
        screen.reset();
        fakes[0]->open();
        test_wait::drain();
        EXPECT_EQ(fakes[1]->calls, 0);
        EXPECT_EQ(builderCalls, 0);
        // The step was recorded before the screen went away. Passing adds nothing and starts no
        // further step, while a failure is still written down.
        const QStringList expected =
            fails ? QStringList{"startup.window", "startup.window.failed"} : QStringList{"startup.window"};
        EXPECT_EQ(scope.events(), expected);
    }
}

// The failure of a hanging step comes on a precise timer and never before the step's time is up: twenty
// screens whose time-outs end on every phase of a coarse timer's rounding grid (a coarse timer ended the real
// 15 s at 14.37 s once in ten starts).
TEST_F(StartupSequence, AHangingStepFailsOnAPreciseTimerNeverBeforeItsTime)
{
    const TimerAudit audit;
    const std::vector<std::chrono::milliseconds> limits = timeoutProbeIntervals();
    QElapsedTimer clock;
    clock.start();
    // One screen with its single hanging step. The times are -1 until the event has happened.
    struct Probe {
        std::shared_ptr<FakeStep> step = std::make_shared<FakeStep>();
        std::unique_ptr<DesktopStartup> screen;
        qint64 stepStartedNs = -1;
        qint64 failedNs = -1;
    };
    // Created at full size and not resized later: the lambdas below keep references to its
    // elements, which a reallocation would leave dangling.
    std::vector<Probe> probes(limits.size());
    for (std::size_t i = 0; i < limits.size(); ++i) {
        Probe &probe = probes[i];
        probe.step->gated = true;
        DesktopStartupStep network =
            makeStep(QStringLiteral("network"), QStringLiteral("网络配置"), probe.step);
        // Noted when the step's action is called, just before its time-out is armed.
        network.action = [inner = network.action, &probe, &clock] {
            probe.stepStartedNs = clock.nsecsElapsed();
            // The init capture copied the original action before the assignment replaced it, so
            // this calls the fake step and not itself.
            return inner();
        };
        probe.screen = std::make_unique<DesktopStartup>(
            QList<DesktopStartupStep>{network}, [](QWidget *) { return new QLabel; }, limits[i]);
        QObject::connect(probe.screen.get(), &DesktopStartup::stateChanged, probe.screen.get(),
                         [&probe, &clock] {
                             // stateChanged also reports other changes, so only the first one that
                             // finds the screen failed is timed.
                             if (probe.failedNs < 0 && probe.screen && probe.screen->hasFailed())
                                 probe.failedNs = clock.nsecsElapsed();
                         });
    }
    // All screens wait side by side, so the test takes about as long as the longest limit and not
    // the sum of them.
    for (Probe &probe : probes)
        start(*probe.screen);
    ASSERT_TRUE(test_wait::until(
        [&] {
            return std::all_of(probes.begin(), probes.end(), [](const Probe &p) { return p.failedNs >= 0; });
        },
        10000));

    for (std::size_t i = 0; i < limits.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "step time-out " << limits[i].count() << " ms");
        const Probe &probe = probes[i];
        // A start left at -1 would stretch the span below and hide an early failure.
        ASSERT_GE(probe.stepStartedNs, 0);
        EXPECT_EQ(probe.screen->statusText(), QStringLiteral("启动未完成 · 网络配置"));
        // Measured from just before the time-out is armed to the signalled failure, so any error
        // makes the span longer. One below the limit means the time-out came early.
        const qint64 tookNs = probe.failedNs - probe.stepStartedNs;
        EXPECT_GE(tookNs, std::chrono::nanoseconds(limits[i]).count())
            << "failed " << (std::chrono::nanoseconds(limits[i]).count() - tookNs) / 1000 << " us early";
        const auto fired = audit.firedWithInterval(limits[i]);
        ASSERT_FALSE(fired.empty());
        for (const TimerAudit::Fired &timer : fired)
            EXPECT_EQ(timer.type, Qt::PreciseTimer) << TimerAudit::typeName(timer.type);
    }
    // The abandoned attempts end, so nothing is left suspended.
    for (Probe &probe : probes)
        probe.step->open();
    test_wait::drain();
}

TEST(StartupEntry, MainBuildsTheFourStepsInOrderWithTheFifteenSecondTimeout)
{
    // The screen is not shown, so no real step runs and only its configuration is examined.
    std::unique_ptr<QWidget> entry(app_main::main(nullptr));
    auto *screen = qobject_cast<DesktopStartup *>(entry.get());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->stepTimeout(), 15000ms);
    QStringList ids, labels;
    for (const auto &step : screen->steps()) {
        ids << step.id;
        labels << step.label;
        EXPECT_TRUE(static_cast<bool>(step.action));
    }
    EXPECT_EQ(ids, (QStringList{"window", "preferences", "youth_mode", "network"}));
    EXPECT_EQ(labels, (QStringList{"窗口", "个性化设置", "使用保护设置", "网络配置"}));
    // Every event a step can produce passes the diagnostics name rule, so none is silently dropped.
    for (const QString &id : ids) {
        EXPECT_TRUE(DesktopDiagnostics::isValidName(QStringLiteral("startup.") + id));
        EXPECT_TRUE(
            DesktopDiagnostics::isValidName(QStringLiteral("startup.") + id + QStringLiteral(".failed")));
    }
    // Checked separately, because the app build is not in the list of steps but can fail under
    // this name.
    EXPECT_TRUE(DesktopDiagnostics::isValidName(QStringLiteral("startup.app.failed")));
}

TEST(StartupEntry, WindowWaitCompletesOnlyOnceTheWindowHasASize)
{
    QWidget window;
    // The wait is given the child while the test resizes its parent, so the size that counts is
    // that of the window around the widget.
    QWidget child(&window);
    window.resize(0, 0);
    bool done = false;
    // The lambda captures nothing: the wait and the flag are parameters and so live in the
    // coroutine frame, which outlasts this temporary lambda object.
    startDetached(
        [](QCoro::Task<void> wait, bool *flag) -> QCoro::Task<void> {
            co_await std::move(wait);
            *flag = true;
        }(waitForWindowSize(&child), &done),
        "window wait");
    // Gives a wait that wrongly accepts the 0 x 0 window the chance to finish before the flag is
    // read.
    test_wait::drain();
    EXPECT_FALSE(done);
    window.resize(300, 200);
    EXPECT_TRUE(test_wait::until([&] { return done; }, 2000));
}

TEST(StartupEntry, NavigatorKeyIsReplacedByEveryBuild)
{
    std::unique_ptr<QWidget> first(app_main::_buildApp());
    auto key = app_main::navigatorKey();
    ASSERT_NE(key, nullptr);
    std::unique_ptr<QWidget> second(app_main::_buildApp());
    // The first app is still alive here, so the key changed because of the second build and not
    // because the old widget went away.
    EXPECT_NE(app_main::navigatorKey(), key);
}

} // namespace startup_sequence_test
