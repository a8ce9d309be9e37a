#pragma once

#include <QDateTime>

#include <cstdint>
#include <functional>

// The one "now" of the app: what the clock on the wall says, for every date and time the features show,
// store or compare. Timers and delays do not read it; they run on ui_clock.
//
// Tests fix it to a date and time of their choosing. A fixed clock stands still, except that moving the
// manual UI clock forward (ui_clock::advance) moves it by the same amount, so the two never disagree
// about how much time has passed.
namespace app_clock {

using Source = std::function<QDateTime()>;

// Now, in local time.
QDateTime now();
// Now as epoch milliseconds.
std::int64_t nowMs();

// Tests: now is `moment` (taken as local time when it carries no zone) from here on.
void fix(const QDateTime &moment);
// Tests: now is whatever `source` answers (an empty source restores the system clock).
void setSource(Source source);
// Back to the system clock (the process reset does this too).
void useSystemClock();
bool isFixed();

} // namespace app_clock
