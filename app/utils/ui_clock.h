#pragma once

#include <QObject>

#include <chrono>
#include <functional>

#include <qcoro/qcorotask.h>

// The clock of the UI kit's timed behaviour (how long a toast stays, how long its caller waits). In the app
// it is real time on precise timers. Tests switch it to a manual clock and move that forward, so a 3 s toast
// costs no waiting and the order of expiries is exact.
namespace ui_clock {

// Runs `callback` once, `delay` from now, unless `context` is destroyed first.
void singleShot(std::chrono::milliseconds delay, QObject *context, std::function<void()> callback);

// Completes `delay` from now.
QCoro::Task<void> sleep(std::chrono::milliseconds delay);

// Tests: from now on time passes only through advance(). Switching back to real time (and the harness's
// reset) runs what is still pending at once, and what those callbacks arm, so no waiting coroutine is left
// suspended and no follow-up fires later into unrelated code.
void setManual(bool manual);
bool isManual();
// Moves the manual clock forward, running each callback that falls due at its own time, in order of due
// time (in order of arming for equal times). Callbacks may arm new ones; those due within the step run too.
void advance(std::chrono::milliseconds step);
// Time moved forward on the manual clock since it was switched on.
std::chrono::milliseconds manualNow();
// Callbacks armed on the manual clock and not yet run.
int pendingCount();

} // namespace ui_clock
