/*
 * Reads login data into a LoginEntity and writes one back as JSON. When read, each of the two
 * members is a string that itself holds JSON, so it is decoded a second time before its own type
 * parses it. The first bad member ends the read with a message; absent or null members are simply
 * left unset.
 */
#include "app/views/auth/entity/login_entity.h"

namespace {

// The decoded object of a member given as JSON text; none (with `error`) for anything else. Absent and
// null members leave `present` false.
std::optional<Json> memberObject(const Json &json, const char *key, bool &present, QString &error)
{
    // Separates the two reasons for an empty result: with present false the member is missing,
    // with present true it is malformed and error says why.
    present = false;
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return std::nullopt;
    present = true;
    // The text "{}" passes and decodes to an empty object; a bare {} is not a string and is
    // refused.
    if (!it->is_string()) {
        error = QStringLiteral("type error: \"%1\" must be a JSON text or null").arg(QLatin1String(key));
        return std::nullopt;
    }
    auto decoded = json_util::parse(QString::fromStdString(it->get_ref<const std::string &>()));
    if (!decoded || !decoded->is_object()) {
        error = QStringLiteral("type error: \"%1\" does not hold a JSON object").arg(QLatin1String(key));
        return std::nullopt;
    }
    return decoded;
}

} // namespace

std::optional<LoginEntity> LoginEntity::fromJson(const Json &json, QString *error)
{
    QString err;
    // Captures err by reference, so it reports the message set just before the call; a caller that
    // passes no error pointer still gets the empty result.
    const auto fail = [&]() -> std::optional<LoginEntity> {
        if (error)
            *error = err;
        return std::nullopt;
    };
    if (!json.is_object()) {
        err = QStringLiteral("type error: the login data must be a JSON object");
        return fail();
    }

    LoginEntity entity;
    bool present = false;
    const auto update = memberObject(json, "update_info", present, err);
    if (present) {
        if (!update)
            return fail();
        QString why;
        entity.update_info = UpdateInfo::fromJson(*update, &why);
        if (!entity.update_info) {
            // The prefix shows which member the nested parser's message belongs to.
            err = QStringLiteral("update_info: ") + why;
            return fail();
        }
    }
    const auto authed = memberObject(json, "authed_info", present, err);
    if (present) {
        if (!authed)
            return fail();
        QString why;
        entity.authed_info = AuthedInfo::fromJson(*authed, &why);
        if (!entity.authed_info) {
            err = QStringLiteral("authed_info: ") + why;
            return fail();
        }
    }
    return entity;
}

Json LoginEntity::toJson() const
{
    // Unset members are left out rather than written as null, so an empty entity gives {}.
    Json json = Json::object();
    if (update_info)
        json["update_info"] = update_info->toJson();
    if (authed_info)
        json["authed_info"] = authed_info->toJson();
    return json;
}
