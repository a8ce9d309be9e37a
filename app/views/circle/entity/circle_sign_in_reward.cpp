/*
 * Turns the sign-in reply's JSON into whole numbers and then into the captioned rows of the reward
 * display; a missing or non-numeric field becomes 0 instead of failing the parse.
 */
#include "app/views/circle/entity/circle_sign_in_reward.h"
#include "l10n/s.h"

#include <cmath>
#include <limits>

namespace {

std::int64_t signInWhole(const Json &data, const char *key)
{
    if (!data.is_object())
        return 0;
    const auto it = data.find(key);
    // Quoted numbers such as "5" also give 0, since only JSON numbers pass.
    if (it == data.end() || !it->is_number())
        return 0;
    if (it->is_number_integer())
        return it->get<std::int64_t>();
    // The limit rounds up to 2^63 as a double, so >= is needed: casting 2^63 itself would
    // overflow.
    const double d = it->get<double>();
    // A fraction beyond the integers (or not finite) has no whole part to keep.
    if (!std::isfinite(d) || std::abs(d) >= double(std::numeric_limits<std::int64_t>::max()))
        return 0;
    // Rounds toward zero: 2.9 gives 2, -2.9 gives -2.
    return std::int64_t(std::trunc(d));
}

} // namespace

CircleSignInReward CircleSignInReward::fromJson(const Json &data)
{
    CircleSignInReward r;
    r.value = signInWhole(data, "value");
    r.nextValue = signInWhole(data, "nextValue");
    r.level = signInWhole(data, "level");
    r.nextLevel = signInWhole(data, "nextLevel");
    r.getValue = signInWhole(data, "getValue");
    r.signDay = signInWhole(data, "signDay");
    return r;
}

// Texts are looked up on each call, so rows follow the current S; getValue 5 shows as "+5".
QList<Reward> CircleSignInReward::rewards() const
{
    return {{QStringLiteral("+") + QString::number(getValue), S::current()->circle_experience()},
            {S::current()->circle_days(signDay), S::current()->circle_check_in_streak()},
            {QStringLiteral("LV.") + QString::number(level), S::current()->circle_current_level()}};
}
