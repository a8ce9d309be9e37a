// The start-up step's real time-out, measured: runs of the start-up screen whose one step never completes,
// each with the time-out the app's entry gives (15 s), started at spread moments so their ends fall on every
// phase of the clock; prints when each run's failure appeared after its step started and fails unless every
// one lies between 14.5 and 15.5 s. Takes about 16 s (the runs overlap); not part of ctest.
//
//   bench_startup_timeout [runs]        default 20
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "app/main.h"
#include "app/startup/desktop_startup.h"
#include "app/utils/detached_task.h"

namespace startup_timeout {
namespace {

constexpr double kEarliestSeconds = 14.5;
constexpr double kLatestSeconds = 15.5;

// An attempt that completes only when its gate is opened at the end of the probe.
struct Gate {
    bool open = false;
    std::coroutine_handle<> waiting;
};

struct GateAwaiter {
    std::shared_ptr<Gate> gate;
    bool await_ready() const noexcept { return gate->open; }
    void await_suspend(std::coroutine_handle<> handle) { gate->waiting = handle; }
    void await_resume() const noexcept {}
};

QCoro::Task<void> hangUntil(std::shared_ptr<Gate> gate)
{
    GateAwaiter opened{gate};
    co_await opened;
}

struct Run {
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::unique_ptr<DesktopStartup> screen;
    qint64 stepStartedNs = -1;
    qint64 failedNs = -1;
};

} // namespace
} // namespace startup_timeout

int main(int argc, char **argv)
{
    using namespace startup_timeout;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir diagnostics;
    qputenv("LOCALAPPDATA",
            diagnostics.path().toUtf8()); // the failures are logged there, not in the user's log
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;

    QElapsedTimer clock;
    clock.start();
    std::vector<Run> runs(static_cast<std::size_t>(count));
    int finished = 0;
    for (int i = 0; i < count; ++i) {
        Run &run = runs[std::size_t(i)];
        DesktopStartupStep step{QStringLiteral("network"), QStringLiteral("网络配置"), [&run, &clock] {
                                    run.stepStartedNs = clock.nsecsElapsed();
                                    return hangUntil(run.gate);
                                }};
        run.screen = std::make_unique<DesktopStartup>(
            QList<DesktopStartupStep>{step}, [](QWidget *) { return new QLabel; }, app_main::kStepTimeout);
        QObject::connect(run.screen.get(), &DesktopStartup::stateChanged, run.screen.get(),
                         [&run, &clock, &finished, count] {
                             if (run.failedNs < 0 && run.screen->hasFailed()) {
                                 run.failedNs = clock.nsecsElapsed();
                                 if (++finished == count)
                                     QCoreApplication::quit();
                             }
                         });
        // Spread over a second (37 ms apart), so the ends meet every phase of a coarse timer's rounding.
        QTimer::singleShot(std::chrono::milliseconds(37 * i % 1000), Qt::PreciseTimer, run.screen.get(),
                           [&run] { startDetached(run.screen->_start(), "probe run"); });
    }
    std::printf("%d start-up runs with a %lld ms step time-out...\n", count,
                static_cast<long long>(app_main::kStepTimeout.count()));
    std::fflush(stdout);
    QApplication::exec();

    int outside = 0;
    double earliest = 1e9, latest = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const double seconds = double(runs[i].failedNs - runs[i].stepStartedNs) / 1e9;
        earliest = std::min(earliest, seconds);
        latest = std::max(latest, seconds);
        const bool inside = seconds >= kEarliestSeconds && seconds <= kLatestSeconds;
        outside += inside ? 0 : 1;
        std::printf("  run %2zu: failure %.3f s after the step started%s\n", i + 1, seconds,
                    inside ? "" : "   OUTSIDE 14.5..15.5 s");
    }
    std::printf("earliest %.3f s, latest %.3f s: %s\n", earliest, latest,
                outside ? "some outside 14.5..15.5 s" : "every one within 14.5..15.5 s");
    // The hanging attempts end, so nothing is left suspended.
    for (Run &run : runs) {
        run.gate->open = true;
        if (run.gate->waiting)
            std::exchange(run.gate->waiting, nullptr).resume();
    }
    QCoreApplication::processEvents();
    return outside ? 1 : 0;
}
