#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "app/utils/json_util.h"
#include "app/views/chat/entity/chat_json_read.h"

// The reading kinds of the meeting-room records beyond the strict chat reads: the raw value of a key of
// any kind, the integer parse of a text form, and lists of records.
namespace voice_live::room_json {

// The value as it stands; null when the key is missing.
Json any(const Json &obj, const char *key);
// The integer parse of the text form ("12" and 12 alike); 0 when missing or not a decimal integer.
std::int64_t countOf(const Json &obj, const char *key);
// A number as its decimal text, a text as it is; absent for missing or null. Throws ChatJsonError for
// another kind.
std::optional<QString> textOrNumber(const Json &obj, const char *key);

// A text-form field as written: the text, or null for the "null" that stands for nothing sent.
Json textFormJson(const QString &textForm);

// The list under `key` with each element read by T::fromJson; absent for a missing key or null. Throws
// ChatJsonError when the value is no list or an element does not read.
template <class T> std::optional<std::vector<T>> list(const Json &obj, const char *key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return std::nullopt;
    if (!it->is_array())
        throw ChatJsonError(QStringLiteral("\"%1\" holds a value of another kind").arg(QLatin1String(key)));
    std::vector<T> out;
    out.reserve(it->size());
    for (const Json &element : *it)
        out.push_back(T::fromJson(element));
    return out;
}

template <class T> Json listJson(const std::vector<T> &records)
{
    Json out = Json::array();
    for (const T &record : records)
        out.push_back(record.toJson());
    return out;
}

} // namespace voice_live::room_json
