#include "app/utils/ui_clock.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <utility>
#include <vector>

#include "engine/process_state.h"

namespace ui_clock {

namespace {

struct Pending {
    std::chrono::milliseconds due;
    quint64 order;
    QPointer<QObject> context;
    bool hasContext;
    std::function<void()> callback;
};

struct ManualClock {
    bool on = false;
    std::chrono::milliseconds now{0};
    quint64 nextOrder = 0;
    std::vector<Pending> pending;
};

ManualClock &manual()
{
    static ManualClock clock;
    return clock;
}

// The earliest pending entry due no later than `limit`, or -1.
int nextDue(std::chrono::milliseconds limit)
{
    const auto &pending = manual().pending;
    int best = -1;
    for (int i = 0; i < int(pending.size()); ++i) {
        const Pending &p = pending[std::size_t(i)];
        if (p.due > limit)
            continue;
        if (best < 0 || p.due < pending[std::size_t(best)].due ||
            (p.due == pending[std::size_t(best)].due && p.order < pending[std::size_t(best)].order))
            best = i;
    }
    return best;
}

void runEntry(Pending entry)
{
    if (entry.hasContext && !entry.context)
        return;
    if (entry.callback)
        entry.callback();
}

// Runs everything still armed on the manual clock in due order, then switches to real time. What those
// callbacks arm runs in the same pass (a follow-up armed on a real timer would fire into whatever runs
// next, a test of its own); a chain that keeps re-arming goes on in real time after kMaxReleasedEntries.
constexpr int kMaxReleasedEntries = 1000;

void releaseManual()
{
    ManualClock &clock = manual();
    int ran = 0;
    while (!clock.pending.empty() && ran < kMaxReleasedEntries) {
        const int i = nextDue(std::chrono::milliseconds::max());
        Pending entry = std::move(clock.pending[std::size_t(i)]);
        clock.pending.erase(clock.pending.begin() + i);
        clock.now = std::max(clock.now, entry.due);
        ++ran;
        runEntry(std::move(entry));
    }
    clock.on = false;
    // A chain cut short goes on in real time rather than leaving a coroutine suspended for ever.
    std::vector<Pending> rest = std::move(clock.pending);
    clock.pending.clear();
    for (Pending &entry : rest) {
        const auto delay = std::max(entry.due - clock.now, std::chrono::milliseconds(0));
        QObject *context = entry.hasContext ? entry.context.data() : nullptr;
        if (entry.hasContext && !context)
            continue;
        if (context)
            QTimer::singleShot(delay, Qt::PreciseTimer, context, std::move(entry.callback));
        else
            QTimer::singleShot(delay, Qt::PreciseTimer, std::move(entry.callback));
    }
    clock.now = std::chrono::milliseconds(0);
}

PROCESS_STATE_RESET("ui_clock", [] { releaseManual(); });

// Real-time sleeps still waiting. At exit they are ended (resumed) so that no coroutine frame is left
// suspended behind a timer that will never fire, which LeakSanitizer would report.
struct RealSleep {
    QTimer *timer;
    std::coroutine_handle<> waiting;
};

std::vector<RealSleep> &realSleeps()
{
    static std::vector<RealSleep> sleeps;
    return sleeps;
}

bool g_exitRoutineAdded = false;

void wake(QTimer *timer)
{
    auto &sleeps = realSleeps();
    const auto it =
        std::find_if(sleeps.begin(), sleeps.end(), [timer](const RealSleep &s) { return s.timer == timer; });
    if (it == sleeps.end())
        return;
    const std::coroutine_handle<> waiting = it->waiting;
    sleeps.erase(it);
    timer->stop();
    timer->deleteLater();
    waiting.resume();
}

void wakeAllAtExit()
{
    g_exitRoutineAdded = false;
    while (!realSleeps().empty()) {
        RealSleep sleep = realSleeps().back();
        realSleeps().pop_back();
        delete sleep.timer;
        sleep.waiting.resume();
    }
}

void sleepInRealTime(std::chrono::milliseconds delay, std::coroutine_handle<> waiting)
{
    auto *timer = new QTimer;
    timer->setSingleShot(true);
    // A coarse timer may fire early; the kit's times are promises to the user ("at least 1.5 s").
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [timer] { wake(timer); });
    realSleeps().push_back({timer, waiting});
    if (!g_exitRoutineAdded && QCoreApplication::instance()) {
        g_exitRoutineAdded = true;
        qAddPostRoutine(wakeAllAtExit);
    }
    timer->start(delay);
}

// Resumes the sleeping coroutine from the clock's callback. Holds only the delay (docs/coroutines.md).
struct SleepAwaiter {
    std::chrono::milliseconds delay;
    bool await_ready() const noexcept { return delay.count() <= 0; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        if (manual().on)
            singleShot(delay, nullptr, [waiting] { waiting.resume(); });
        else
            sleepInRealTime(delay, waiting);
    }
    void await_resume() const noexcept {}
};

} // namespace

void singleShot(std::chrono::milliseconds delay, QObject *context, std::function<void()> callback)
{
    ManualClock &clock = manual();
    if (clock.on) {
        clock.pending.push_back({clock.now + std::max(delay, std::chrono::milliseconds(0)), clock.nextOrder++,
                                 context, context != nullptr, std::move(callback)});
        return;
    }
    // A coarse timer may fire early; the kit's times are promises to the user ("at least 1.5 s").
    if (context)
        QTimer::singleShot(delay, Qt::PreciseTimer, context, std::move(callback));
    else
        QTimer::singleShot(delay, Qt::PreciseTimer, std::move(callback));
}

QCoro::Task<void> sleep(std::chrono::milliseconds delay)
{
    SleepAwaiter awaiter{delay};
    co_await awaiter;
}

void setManual(bool on)
{
    if (on) {
        manual().on = true;
        return;
    }
    releaseManual();
}

bool isManual()
{
    return manual().on;
}

void advance(std::chrono::milliseconds step)
{
    ManualClock &clock = manual();
    if (!clock.on)
        return;
    const std::chrono::milliseconds target = clock.now + step;
    while (true) {
        const int i = nextDue(target);
        if (i < 0)
            break;
        Pending entry = std::move(clock.pending[std::size_t(i)]);
        clock.pending.erase(clock.pending.begin() + i);
        clock.now = std::max(clock.now, entry.due);
        runEntry(std::move(entry));
        if (!clock.on)
            return; // the callback switched the clock off (and released the rest)
    }
    clock.now = target;
}

std::chrono::milliseconds manualNow()
{
    return manual().now;
}

int pendingCount()
{
    return int(manual().pending.size());
}

} // namespace ui_clock
