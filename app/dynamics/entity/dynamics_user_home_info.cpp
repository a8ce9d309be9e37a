/*
 * Reads and writes a person's counters by walking a table of keys in step with a table of member
 * pointers, so both directions share one mapping. The background is a text and is handled outside
 * that mapping. Reading stops at the first key of a wrong kind and drops what was filled so far.
 */
#include "app/dynamics/entity/dynamics_user_home_info.h"

namespace {

constexpr const char *kHomeInfoIntegerKeys[] = {"subCount",      "funsCount",       "likeCount", "postCount",
                                                "getLikesCount", "getCollectCount", "isSub"};

// Entry i here must belong to key i above: index 2 is likeCount in both tables. Adding or moving a
// counter means changing both, and i must be a valid index of the key table.
std::optional<std::int64_t> DynamicsUserHomeInfo::*homeInfoField(int i)
{
    static constexpr std::optional<std::int64_t> DynamicsUserHomeInfo::*fields[] = {
        &DynamicsUserHomeInfo::subCount,      &DynamicsUserHomeInfo::funsCount,
        &DynamicsUserHomeInfo::likeCount,     &DynamicsUserHomeInfo::postCount,
        &DynamicsUserHomeInfo::getLikesCount, &DynamicsUserHomeInfo::getCollectCount,
        &DynamicsUserHomeInfo::isSub};
    return fields[i];
}

} // namespace

std::optional<DynamicsUserHomeInfo> DynamicsUserHomeInfo::fromJson(const Json &json, QString *error)
{
    const auto fail = [error](const QString &why) -> std::optional<DynamicsUserHomeInfo> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (!json.is_object())
        return fail(QStringLiteral("format error: a person's counters must be a JSON object"));
    DynamicsUserHomeInfo info;
    for (int i = 0; i < int(std::size(kHomeInfoIntegerKeys)); ++i) {
        const auto value = json_util::strictInteger(json, kHomeInfoIntegerKeys[i]);
        // Success is tested apart from the value, because a missing or null key is accepted and
        // simply leaves the member absent.
        if (!value.ok())
            return fail(QStringLiteral("format error: \"%1\" must be an integer")
                            .arg(QLatin1String(kHomeInfoIntegerKeys[i])));
        info.*homeInfoField(i) = value.value;
    }
    const auto background = json_util::strictText(json, "backgroudImage");
    if (!background.ok())
        return fail(QStringLiteral("format error: \"backgroudImage\" must be a text"));
    info.backgroudImage = background.value;
    return info;
}

Json DynamicsUserHomeInfo::toJson() const
{
    // In the service's order: the counters, the background, then the follow mark.
    Json out = Json::object();
    for (int i = 0; i < int(std::size(kHomeInfoIntegerKeys)); ++i) {
        // The background is slipped in just before the last key, index 6 of seven, so isSub has to
        // stay last in the table for the order to hold.
        if (i == int(std::size(kHomeInfoIntegerKeys)) - 1)
            out["backgroudImage"] = backgroudImage ? Json(*backgroudImage) : Json(nullptr);
        const std::optional<std::int64_t> &value = this->*homeInfoField(i);
        out[kHomeInfoIntegerKeys[i]] = value ? Json(*value) : Json(nullptr);
    }
    return out;
}
