#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "app/utils/ui_clock.h"
#include "tests/support/timer_audit.h"
#include "tests/support/wait_until.h"

namespace ui_clock_real_time_test {

namespace {

struct Ends {
    std::vector<qint64> startedNs;
    std::vector<qint64> endedNs;
};

QCoro::Task<void> sleepAndNote(std::chrono::milliseconds delay, const QElapsedTimer *clock,
                               std::shared_ptr<Ends> ends, std::size_t at)
{
    ends->startedNs[at] = clock->nsecsElapsed();
    co_await ui_clock::sleep(delay);
    ends->endedNs[at] = clock->nsecsElapsed();
}

} // namespace

// In real time the clock's one-shots and sleeps (a toast's time, the wait of whoever shows it) run on precise
// timers and never end before their time: twenty of each, ending on every phase of a coarse timer's grid.
TEST(UiClockRealTime, SingleShotsAndSleepsRunOnPreciseTimersNeverEarly)
{
    ASSERT_FALSE(ui_clock::isManual());
    const TimerAudit audit;
    const std::vector<std::chrono::milliseconds> shots = timeoutProbeIntervals();
    // Distinct from the one-shots' intervals (121 + 7j never equals 120 + 7i).
    const std::vector<std::chrono::milliseconds> sleeps =
        timeoutProbeIntervals(20, std::chrono::milliseconds(121));
    QElapsedTimer clock;
    clock.start();

    QObject context;
    auto shotEnds = std::make_shared<Ends>(
        Ends{std::vector<qint64>(shots.size(), -1), std::vector<qint64>(shots.size(), -1)});
    for (std::size_t i = 0; i < shots.size(); ++i) {
        shotEnds->startedNs[i] = clock.nsecsElapsed();
        ui_clock::singleShot(shots[i], &context,
                             [shotEnds, i, &clock] { shotEnds->endedNs[i] = clock.nsecsElapsed(); });
    }
    auto sleepEnds = std::make_shared<Ends>(
        Ends{std::vector<qint64>(sleeps.size(), -1), std::vector<qint64>(sleeps.size(), -1)});
    for (std::size_t i = 0; i < sleeps.size(); ++i) {
        // Runs on its own; the Ends record is how the test observes it.
        auto sleeping = sleepAndNote(sleeps[i], &clock, sleepEnds, i);
        Q_UNUSED(sleeping);
    }

    const auto allEnded = [](const Ends &ends) {
        return std::none_of(ends.endedNs.begin(), ends.endedNs.end(), [](qint64 ns) { return ns < 0; });
    };
    ASSERT_TRUE(test_wait::until([&] { return allEnded(*shotEnds) && allEnded(*sleepEnds); }, 10000));

    const auto check = [&audit](const char *what, const std::vector<std::chrono::milliseconds> &delays,
                                const Ends &ends) {
        for (std::size_t i = 0; i < delays.size(); ++i) {
            SCOPED_TRACE(testing::Message() << what << " of " << delays[i].count() << " ms");
            const qint64 tookNs = ends.endedNs[i] - ends.startedNs[i];
            EXPECT_GE(tookNs, std::chrono::nanoseconds(delays[i]).count())
                << "ended " << (std::chrono::nanoseconds(delays[i]).count() - tookNs) / 1000 << " us early";
            const auto fired = audit.firedWithInterval(delays[i]);
            ASSERT_FALSE(fired.empty());
            for (const TimerAudit::Fired &timer : fired)
                EXPECT_EQ(timer.type, Qt::PreciseTimer) << TimerAudit::typeName(timer.type);
        }
    };
    check("one-shot", shots, *shotEnds);
    check("sleep", sleeps, *sleepEnds);
}

} // namespace ui_clock_real_time_test
