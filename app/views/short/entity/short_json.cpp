/*
 * Reads integers that the service may send as numbers or as decimal text. The strict readers share
 * one path: look the key up, insist on a text, parse it whole, and throw an error naming the key
 * if any step fails.
 */
#include "app/views/short/entity/short_json.h"

#include <charconv>
#include <string>

#include "app/views/chat/entity/chat_json_read.h"
#include "app/views/chat/red/red_json_text.h"

namespace short_json {

namespace {

ChatJsonError notADecimalText(const char *key)
{
    return ChatJsonError(QStringLiteral("\"%1\" is not the text of an integer").arg(QLatin1String(key)));
}

std::int64_t decimalTextOf(const Json &obj, const char *key)
{
    const auto it = obj.find(key);
    // The kind is checked before get_ref below, so a wrong kind ends in the error that names the
    // key, not in the JSON library's own exception.
    if (it == obj.end() || !it->is_string())
        throw notADecimalText(key);
    const std::optional<std::int64_t> parsed =
        parseDecimal(QString::fromStdString(it->get_ref<const std::string &>()));
    if (!parsed)
        throw notADecimalText(key);
    return *parsed;
}

} // namespace

std::optional<QString> textForm(const Json &obj, const char *key)
{
    return red_json::textForm(obj, key);
}

std::optional<std::int64_t> integerOrFallbackText(const Json &obj, const char *key, const char *fallback)
{
    // Tests presence, not the value, so an id of 0 is returned and does not fall through to the
    // fallback key.
    if (const std::optional<std::int64_t> value = chat_json::integer(obj, key))
        return value;
    return decimalTextOf(obj, fallback);
}

std::int64_t requiredDecimalText(const Json &obj, const char *key)
{
    return decimalTextOf(obj, key);
}

std::optional<std::int64_t> parseDecimal(const QString &text)
{
    const std::string utf8 = text.toStdString();
    if (utf8.empty())
        return std::nullopt;
    std::int64_t value = 0;
    const char *end = utf8.data() + utf8.size();
    const auto [ptr, ec] = std::from_chars(utf8.data(), end, value);
    // Both checks are needed: "12a" parses as 12 but stops before the end, and
    // "9223372036854775808" is one too large for the type and sets the error code. A leading blank
    // or '+' fails too.
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

} // namespace short_json
