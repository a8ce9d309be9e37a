/*
 * Reads the three unread counters one by one and writes them back as numbers. Only a record that
 * is no object fails; a bad counter falls back to 0 on its own.
 */
#include "app/dynamics/entity/interaction_msg_count.h"

#include <cstdint>
#include <limits>

namespace {

// A counter that is no whole number reads as 0 rather than making the whole record unreadable: one bad
// counter must not hide the others.
int readCounter(const Json &json, const char *key)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return 0;
    // Stays false for kinds without a branch below, so a boolean or 2.5 ends as 0.
    bool ok = false;
    qlonglong value = 0;
    if (it->is_string()) {
        value = QString::fromStdString(it->get_ref<const std::string &>()).toLongLong(&ok, 10);
    } else if (it->is_number_unsigned()) {
        // Compared while still unsigned, since a huge value could turn negative once converted to
        // a signed type.
        ok = it->get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<int>::max());
        value = ok ? qlonglong(it->get<std::uint64_t>()) : 0;
    } else if (it->is_number_integer()) {
        value = it->get<qlonglong>();
        ok = true;
    }
    // Out-of-range values are not clamped: the text "3000000000" parses as a 64-bit number but
    // exceeds int, so it counts as 0.
    ok = ok && value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
    return ok ? static_cast<int>(value) : 0;
}

} // namespace

std::optional<InteractionMsgCount> InteractionMsgCount::fromJson(const Json &json, QString *error)
{
    if (!json.is_object()) {
        if (error)
            *error = QStringLiteral("format error: the interaction counters must be a JSON object");
        return std::nullopt;
    }
    InteractionMsgCount counts;
    counts.comment = readCounter(json, "comment");
    counts.point = readCounter(json, "point");
    counts.likes = readCounter(json, "likes");
    return counts;
}

Json InteractionMsgCount::toJson() const
{
    Json o = Json::object();
    o["comment"] = comment;
    o["point"] = point;
    o["likes"] = likes;
    return o;
}
