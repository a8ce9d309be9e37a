#include "app/dynamics/entity/interaction_msg_count.h"

#include <limits>

namespace {

bool readCounter(const Json &json, const char *key, int &out, QString *error)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null()) {
        out = 0;
        return true;
    }
    bool ok = false;
    qlonglong value = 0;
    if (it->is_string()) {
        value = QString::fromStdString(it->get_ref<const std::string &>()).toLongLong(&ok, 10);
    } else if (it->is_number_integer()) {
        value = it->get<qlonglong>();
        ok = true;
    }
    ok = ok && value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
    if (!ok) {
        if (error)
            *error = QStringLiteral("format error: \"%1\" must be a decimal integer").arg(QLatin1String(key));
        return false;
    }
    out = static_cast<int>(value);
    return true;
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
    if (!readCounter(json, "comment", counts.comment, error) ||
        !readCounter(json, "point", counts.point, error) || !readCounter(json, "likes", counts.likes, error))
        return std::nullopt;
    return counts;
}
