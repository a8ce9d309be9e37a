#include "app/utils/json_util.h"

namespace json_util {

namespace {
const Json *member(const Json &obj, const char *key)
{
    if (!obj.is_object())
        return nullptr;
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return nullptr;
    return &*it;
}
} // namespace

std::optional<Json> parse(const QByteArray &utf8)
{
    Json result = Json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, /*allow_exceptions=*/false);
    if (result.is_discarded())
        return std::nullopt;
    return result;
}

std::optional<Json> parse(const QString &text)
{
    return parse(text.toUtf8());
}

QString dump(const Json &value)
{
    return QString::fromUtf8(dumpUtf8(value));
}

QByteArray dumpUtf8(const Json &value)
{
    const std::string out = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

Strict<QString> strictText(const Json &obj, const char *key)
{
    const Json *v = member(obj, key);
    if (!v)
        return {};
    if (!v->is_string())
        return {std::nullopt, true};
    return {QString::fromStdString(v->get_ref<const std::string &>()), false};
}

Strict<bool> strictFlag(const Json &obj, const char *key)
{
    const Json *v = member(obj, key);
    if (!v)
        return {};
    if (!v->is_boolean())
        return {std::nullopt, true};
    return {v->get<bool>(), false};
}

Strict<std::int64_t> strictInteger(const Json &obj, const char *key)
{
    const Json *v = member(obj, key);
    if (!v)
        return {};
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT64_MAX))
            return {std::nullopt, true};
        return {static_cast<std::int64_t>(u), false};
    }
    if (!v->is_number_integer())
        return {std::nullopt, true};
    return {v->get<std::int64_t>(), false};
}

Strict<double> strictFraction(const Json &obj, const char *key)
{
    const Json *v = member(obj, key);
    if (!v)
        return {};
    if (!v->is_number())
        return {std::nullopt, true};
    return {v->get<double>(), false};
}

QString text(const Json &obj, const char *key, const QString &fallback)
{
    return strictText(obj, key).valueOr(fallback);
}

bool flag(const Json &obj, const char *key, bool fallback)
{
    return strictFlag(obj, key).valueOr(fallback);
}

std::int64_t integer(const Json &obj, const char *key, std::int64_t fallback)
{
    return strictInteger(obj, key).valueOr(fallback);
}

double fraction(const Json &obj, const char *key, double fallback)
{
    return strictFraction(obj, key).valueOr(fallback);
}

QString idText(const Json &obj, const char *key, const QString &fallback)
{
    const Json *v = member(obj, key);
    if (!v)
        return fallback;
    if (v->is_string())
        return QString::fromStdString(v->get_ref<const std::string &>());
    if (v->is_number_integer() || v->is_number_unsigned())
        return QString::fromStdString(v->dump());
    return fallback;
}

} // namespace json_util
