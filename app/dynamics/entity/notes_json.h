#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"
#include "app/views/chat/entity/chat_json_read.h"

// The reads and writes the notes-service records share, on top of the chat records' strict readers (which
// throw ChatJsonError naming the key).
namespace notes_json {

// The value as it was sent; null when the key is absent.
inline Json any(const Json &obj, const char *key)
{
    const auto it = obj.find(key);
    return it == obj.end() ? Json() : *it;
}

// The integer of a value's text form ("12" and 12 alike); 0 when absent, null or not an integer.
inline std::int64_t integerOfTextForm(const Json &value)
{
    // An unsigned value beyond the signed range is no integer of ours (its text does not parse below).
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<std::int64_t>();
    const QString text = value.is_string() ? QString::fromStdString(value.get_ref<const std::string &>())
                                           : (value.is_null() ? QString() : json_util::dump(value));
    bool ok = false;
    const qlonglong parsed = text.toLongLong(&ok);
    return ok ? parsed : 0;
}

inline Json list(const std::optional<QStringList> &texts)
{
    if (!texts)
        return nullptr;
    Json out = Json::array();
    for (const QString &t : *texts)
        out.push_back(t);
    return out;
}

using chat_json::orNull;

// Runs a throwing reader; none with `error` set when it throws.
template <class Read> auto tryRead(Read &&read, QString *error) -> std::optional<decltype(read())>
{
    try {
        return read();
    } catch (const ChatJsonError &e) {
        if (error)
            *error = e.reason();
        return std::nullopt;
    }
}

} // namespace notes_json
