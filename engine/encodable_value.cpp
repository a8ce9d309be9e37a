/*
 * Defines a total order over encodable values, so that any two, NaNs and nested containers
 * included, compare consistently. Values are ordered first by the rank of their type and then by
 * content, with lists and maps calling back into the same comparison for their elements. A counter
 * object, while it lives, counts these comparisons on its thread and can stop one that exceeds its
 * budget by throwing.
 */
#include "engine/encodable_value.h"

#include <bit>
#include <limits>
#include <type_traits>

namespace {

// The innermost living counter of this thread, or null when nothing is being counted.
thread_local EncodableCompareCounter *t_counter = nullptr;

// IEEE 754 totalOrder on the bit patterns: flipping the magnitude bits of negatives makes the signed integer
// order of the bits the numeric order, with -0.0 below 0.0 and NaNs beyond the infinities.
template <typename Int, typename Float> Int totalOrderKey(Float value)
{
    // For the float -0.0 the bits are 0x80000000; flipping the lower 31 gives 0xFFFFFFFF, which is
    // -1 and so just below the key 0 of 0.0.
    const Int bits = std::bit_cast<Int>(value);
    using Unsigned = std::make_unsigned_t<Int>;
    constexpr Unsigned magnitude = std::numeric_limits<Unsigned>::max() >> 1;
    return bits < 0 ? Int(Unsigned(bits) ^ magnitude) : bits;
}

std::strong_ordering compareFloat(double a, double b)
{
    return totalOrderKey<int64_t>(a) <=> totalOrderKey<int64_t>(b);
}

std::strong_ordering compareFloat(float a, float b)
{
    return totalOrderKey<int32_t>(a) <=> totalOrderKey<int32_t>(b);
}

template <typename T> std::strong_ordering compareScalar(const T &a, const T &b)
{
    if constexpr (std::is_floating_point_v<T>)
        return compareFloat(a, b);
    else
        return a <=> b;
}

// Lexicographic, visiting each element pair once.
template <typename Sequence, typename Compare>
std::strong_ordering compareSequences(const Sequence &a, const Sequence &b, Compare compare)
{
    auto ai = a.begin();
    auto bi = b.begin();
    for (; ai != a.end() && bi != b.end(); ++ai, ++bi) {
        const std::strong_ordering order = compare(*ai, *bi);
        if (order != 0)
            return order;
    }
    // Reached when one sequence is a prefix of the other: the shorter comes first, so [1, 2] is
    // below [1, 2, 3].
    return a.size() <=> b.size();
}

// The rank of a type in the ordering; both integer widths share one rank.
std::size_t rankOf(const EncodableValue &value)
{
    const std::size_t index = value.index();
    constexpr std::size_t int32Index = 2;
    constexpr std::size_t int64Index = 3;
    // The asserts stop the build if the variant's alternatives are reordered, since the two
    // indexes above would then name other types.
    static_assert(std::is_same_v<std::variant_alternative_t<int32Index, EncodableVariant>, int32_t>);
    static_assert(std::is_same_v<std::variant_alternative_t<int64Index, EncodableVariant>, int64_t>);
    return index == int64Index ? int32Index : index;
}

} // namespace

// Counters nest: the new one remembers the one before it and its destructor puts that back, so
// they must be destroyed in reverse order. Steps taken meanwhile are not added to the outer
// counter.
EncodableCompareCounter::EncodableCompareCounter(std::uint64_t budget) : m_budget(budget), m_outer(t_counter)
{
    t_counter = this;
}

EncodableCompareCounter::~EncodableCompareCounter()
{
    t_counter = m_outer;
}

void EncodableCompareCounter::step()
{
    ++m_steps;
    // A budget of 0 means no limit. With a budget of 3, three steps pass and the fourth throws.
    if (m_budget != 0 && m_steps > m_budget)
        throw EncodableCompareBudgetExceeded();
}

std::strong_ordering EncodableValue::compare(const EncodableValue &a, const EncodableValue &b)
{
    if (t_counter)
        t_counter->step();
    const std::size_t rankA = rankOf(a);
    const std::size_t rankB = rankOf(b);
    if (rankA != rankB)
        return rankA <=> rankB;
    // Integers are settled by value before the visit, so an int32 5 equals an int64 5. In the
    // visit, std::get would throw on the differing widths.
    if (a.isInteger())
        return a.longValue() <=> b.longValue();
    return std::visit(
        [&b](const auto &left) -> std::strong_ordering {
            using T = std::decay_t<decltype(left)>;
            // Equal ranks outside the integers mean the same alternative, so this get cannot fail.
            const T &right = std::get<T>(b.m_value);
            if constexpr (std::is_same_v<T, std::monostate>) {
                return std::strong_ordering::equal;
            } else if constexpr (std::is_same_v<T, EncodableList>) {
                return compareSequences(left, right, &EncodableValue::compare);
            } else if constexpr (std::is_same_v<T, EncodableMap>) {
                return compareSequences(left, right, [](const auto &x, const auto &y) {
                    // Entries are paired in the maps' iteration order; the values are compared
                    // only when the keys are equal.
                    const std::strong_ordering keys = EncodableValue::compare(x.first, y.first);
                    return keys != 0 ? keys : EncodableValue::compare(x.second, y.second);
                });
            } else if constexpr (std::is_same_v<T, std::string>) {
                return left <=> right;
            } else if constexpr (requires { left.size(); }) {
                // Elements of scalar arrays go straight to compareScalar, so a whole array costs
                // the counter one step, while each list element costs at least one of its own.
                return compareSequences(left, right, compareScalar<typename T::value_type>);
            } else {
                return compareScalar(left, right);
            }
        },
        a.m_value);
}

bool EncodableValue::isInteger() const
{
    return is<int32_t>() || is<int64_t>();
}

int64_t EncodableValue::longValue() const
{
    if (const auto *v = getIf<int32_t>())
        return *v;
    if (const auto *v = getIf<int64_t>())
        return *v;
    // A value that is not an integer also gives 0, so callers that must tell the two apart ask
    // isInteger() first.
    return 0;
}

QString EncodableValue::toQString() const
{
    if (const auto *v = getIf<std::string>())
        return QString::fromStdString(*v);
    // Anything but a string gives a null QString; numbers are not converted to text.
    return {};
}
