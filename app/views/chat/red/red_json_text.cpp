#include "app/views/chat/red/red_json_text.h"

std::optional<QString> red_json::textForm(const Json &obj, const char *key)
{
    if (!obj.is_object())
        return std::nullopt;
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return std::nullopt;
    if (it->is_string())
        return QString::fromStdString(it->get_ref<const std::string &>());
    return json_util::dump(*it);
}
