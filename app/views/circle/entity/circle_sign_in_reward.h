#pragma once

#include <QList>
#include <QString>

#include <cstdint>

#include "app/utils/json_util.h"

// One tile of the reward popup: the big line over its label.
struct Reward {
    QString value;
    QString label;

    bool operator==(const Reward &) const = default;
};

// What a daily sign-in to a circle brought: the member's experience after it, the threshold of the next
// level, the level, the experience gained and the days signed in one after the other.
struct CircleSignInReward {
    std::int64_t value = 0;
    std::int64_t nextValue = 0;
    std::int64_t level = 0;
    std::int64_t nextLevel = 0;
    std::int64_t getValue = 0;
    std::int64_t signDay = 0;

    // Each key a number cut to its whole part; absent, null or not a number is 0.
    static CircleSignInReward fromJson(const Json &data);

    // Gained experience, days in a row, current level.
    QList<Reward> rewards() const;
};
