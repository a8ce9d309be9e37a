#include "app/utils/ui_clock.h"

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

// Runs everything still armed on the manual clock, in due order, after switching to real time.
void releaseManual()
{
    ManualClock &clock = manual();
    clock.on = false;
    while (!clock.pending.empty()) {
        const int i = nextDue(std::chrono::milliseconds::max());
        Pending entry = std::move(clock.pending[std::size_t(i)]);
        clock.pending.erase(clock.pending.begin() + i);
        runEntry(std::move(entry));
    }
    clock.now = std::chrono::milliseconds(0);
}

const bool kReset = process_state::registerReset("ui_clock", [] { releaseManual(); });

// Resumes the sleeping coroutine from the clock's callback. Holds only the delay (docs/coroutines.md).
struct SleepAwaiter {
    std::chrono::milliseconds delay;
    bool await_ready() const noexcept { return delay.count() <= 0; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        singleShot(delay, nullptr, [waiting] { waiting.resume(); });
    }
    void await_resume() const noexcept {}
};

} // namespace

void singleShot(std::chrono::milliseconds delay, QObject *context, std::function<void()> callback)
{
    ManualClock &clock = manual();
    if (clock.on) {
        clock.pending.push_back(
            {clock.now + std::max(delay, std::chrono::milliseconds(0)), clock.nextOrder++, context, context != nullptr,
             std::move(callback)});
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
