#include "app/utils/app_clock.h"

#include <chrono>
#include <optional>

#include "app/utils/ui_clock.h"
#include "engine/process_state.h"

namespace app_clock {

namespace {

struct State {
    Source source;
    std::optional<QDateTime> fixed;
    // The fixed moment as epoch ms: reading it from `fixed` would convert from local time at every call.
    std::int64_t fixedMs = 0;
    // The manual UI clock's reading when the clock was fixed: what it has moved since is added to the
    // fixed moment.
    std::chrono::milliseconds uiBase{0};
};

State &state()
{
    static State s;
    return s;
}

PROCESS_STATE_RESET("app_clock", [] { useSystemClock(); });

} // namespace

QDateTime now()
{
    const State &s = state();
    if (s.fixed) {
        const auto moved =
            ui_clock::isManual() ? ui_clock::manualNow() - s.uiBase : std::chrono::milliseconds(0);
        return s.fixed->addMSecs(moved.count());
    }
    if (s.source)
        return s.source().toLocalTime();
    return QDateTime::currentDateTime();
}

std::int64_t nowMs()
{
    const State &s = state();
    if (s.fixed) {
        const auto moved =
            ui_clock::isManual() ? ui_clock::manualNow() - s.uiBase : std::chrono::milliseconds(0);
        return s.fixedMs + moved.count();
    }
    if (s.source)
        return s.source().toMSecsSinceEpoch();
    return QDateTime::currentMSecsSinceEpoch();
}

void fix(const QDateTime &moment)
{
    State &s = state();
    s.source = {};
    s.fixed = moment.toLocalTime();
    s.fixedMs = s.fixed->toMSecsSinceEpoch();
    s.uiBase = ui_clock::isManual() ? ui_clock::manualNow() : std::chrono::milliseconds(0);
}

void setSource(Source source)
{
    State &s = state();
    s.fixed.reset();
    s.source = std::move(source);
}

void useSystemClock()
{
    State &s = state();
    s.fixed.reset();
    s.source = {};
    s.uiBase = std::chrono::milliseconds(0);
}

bool isFixed()
{
    const State &s = state();
    return s.fixed.has_value() || bool(s.source);
}

} // namespace app_clock
