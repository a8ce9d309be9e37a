#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <source_location>

#include "app/utils/json_flat.h"
#include "app/utils/json_util.h"
#include "app/views/chat/entity/chat_json_error.h"

// The strict reads of the chat records and bodies. A missing key or JSON null is "absent"; a value of
// another kind throws ChatJsonError naming the key.
namespace chat_json {

// Throws unless the value is a JSON object; `what` names the record in the error.
const Json &requireObject(const Json &value, const char *what);

std::optional<QString> text(const Json &obj, const char *key);
std::optional<std::int64_t> integer(const Json &obj, const char *key);
std::optional<bool> flag(const Json &obj, const char *key);
// Any JSON number, integral or not.
std::optional<double> number(const Json &obj, const char *key);
// A list whose every element is a text.
std::optional<QStringList> textList(const Json &obj, const char *key);

// The text form of whatever the key holds: a text as it is, a missing key or null as "null", any other
// value as its JSON text (1024 -> "1024"). Never throws.
QString textForm(const Json &obj, const char *key);
// An integer that may also arrive as its decimal text ("2"); a text that is not a decimal integer throws.
std::optional<std::int64_t> integerOrDecimalText(const Json &obj, const char *key);

// The same reads of a flat object (json_flat.h), with the same answers and errors.
std::optional<QString> text(const json_util::FlatObject &obj, const char *key);
std::optional<std::int64_t> integer(const json_util::FlatObject &obj, const char *key);
QString textForm(const json_util::FlatObject &obj, const char *key);
std::optional<std::int64_t> integerOrDecimalText(const json_util::FlatObject &obj, const char *key);

// JSON text decoded into an object; text that is not JSON, or JSON of another kind, throws.
Json parseObject(const QString &text, const char *what);

template <class T> Json orNull(const std::optional<T> &value)
{
    return value ? Json(*value) : Json(nullptr);
}
// A number that is integral is written as an integer (1, not 1.0).
Json orNull(const std::optional<double> &value);

// For readers that answer a value or an error text instead of throwing (the reply pipeline's
// `fromJson(json, error)` form).
template <class T> std::optional<T> tryRead(const Json &json, QString *error)
{
    try {
        return T::fromJson(json);
    } catch (const ChatJsonError &e) {
        if (error)
            *error = e.reason();
        return std::nullopt;
    }
}

} // namespace chat_json
