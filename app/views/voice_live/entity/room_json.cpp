/*
 * Holds the tolerant reads and the text-form write that the meeting-room records share.
 */
#include "app/views/voice_live/entity/room_json.h"

namespace voice_live::room_json {

Json any(const Json &obj, const char *key)
{
    const auto it = obj.find(key);
    return it == obj.end() ? Json(nullptr) : *it;
}

std::int64_t countOf(const Json &obj, const char *key)
{
    bool ok = false;
    const qint64 n = chat_json::textForm(obj, key).toLongLong(&ok, 10);
    // A fraction such as "12.5", or a value beyond 64 bits, also fails the parse and gives 0.
    return ok ? n : 0;
}

std::optional<QString> textOrNumber(const Json &obj, const char *key)
{
    const auto it = obj.find(key);
    // Numbers are caught first because the strict text read below would reject them.
    if (it != obj.end() && it->is_number())
        return json_util::dump(*it);
    return chat_json::text(obj, key);
}

Json textFormJson(const QString &textForm)
{
    // A sent text that reads "null" is written as null too.
    return textForm == QLatin1String("null") ? Json(nullptr) : Json(textForm);
}

} // namespace voice_live::room_json
