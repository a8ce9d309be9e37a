#include "app/views/chat/red/red_json_text.h"

#include "app/http/base_response.h"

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

const char *red_json::firstPresent(const Json &obj, std::initializer_list<const char *> keys)
{
    if (obj.is_object()) {
        for (const char *key : keys) {
            const auto it = obj.find(key);
            if (it != obj.end() && !it->is_null())
                return key;
        }
    }
    return *keys.begin();
}

Json red_json::replyData(const BaseResponse &response)
{
    if (response.data.is_object())
        return response.data;
    const QString plain = response.getData();
    if (!plain.isEmpty()) {
        if (std::optional<Json> decoded = json_util::parse(plain))
            return std::move(*decoded);
    }
    return response.data;
}
