/*
 * Reads the update hint from JSON and writes it back. Reading checks one key after another and
 * stops at the first of the wrong kind, so a caller gets a whole record or none.
 */
#include "app/views/auth/entity/update_info.h"

namespace {

template <class T> Json valueOrNull(const std::optional<T> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

// With "needUpdate" and "flag" this gives: format error: "needUpdate" must be a flag or null.
QString kindError(const char *key, const char *kind)
{
    return QStringLiteral("format error: \"%1\" must be a %2 or null")
        .arg(QLatin1String(key), QLatin1String(kind));
}

} // namespace

std::optional<UpdateInfo> UpdateInfo::fromJson(const Json &json, QString *error)
{
    // Returns the empty result even when the caller passed no place for the message.
    const auto fail = [error](QString why) -> std::optional<UpdateInfo> {
        if (error)
            *error = std::move(why);
        return std::nullopt;
    };
    if (!json.is_object())
        return fail(QStringLiteral("format error: an update hint must be a JSON object"));

    UpdateInfo info;
    const auto size = json_util::strictInteger(json, "latestClientApkFileSize");
    if (size.error)
        return fail(kindError("latestClientApkFileSize", "integer"));
    // The value is itself optional: a missing or null key passes the check above and leaves the
    // field unset.
    info.latestClientApkFileSize = size.value;
    const auto version = json_util::strictText(json, "latestClientApkVersionCode");
    if (version.error)
        return fail(kindError("latestClientApkVersionCode", "text"));
    info.latestClientApkVersionCode = version.value;
    const auto need = json_util::strictFlag(json, "needUpdate");
    if (need.error)
        return fail(kindError("needUpdate", "flag"));
    info.needUpdate = need.value;
    return info;
}

Json UpdateInfo::toJson() const
{
    Json json = Json::object();
    json["latestClientApkFileSize"] = valueOrNull(latestClientApkFileSize);
    json["latestClientApkVersionCode"] = valueOrNull(latestClientApkVersionCode);
    json["needUpdate"] = valueOrNull(needUpdate);
    return json;
}
