#pragma once

#include <optional>
#include <utility>

#include "app/utils/shared_outcome.h"

// One place in a line of tasks that run one after another (chat lines being sent, files being fetched):
// made from the line's last place, it holds the place before it (`previous`, none when the line was empty),
// which the task awaits first, and it ends its own place however the task ends (done, refused, failed or
// abandoned), so the next one never waits for ever.
struct TurnInLine {
    explicit TurnInLine(std::optional<SharedOutcome<void>> &last) : previous(std::exchange(last, mine)) {}
    TurnInLine(const TurnInLine &) = delete;
    TurnInLine &operator=(const TurnInLine &) = delete;
    ~TurnInLine() { mine.complete(); }

    SharedOutcome<void> mine;
    std::optional<SharedOutcome<void>> previous;
};
