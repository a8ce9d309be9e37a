/*
 * Chooses which spelling of a key to read and unwraps the data of a red-packet reply.
 */
#include "app/views/chat/red/red_json_text.h"

#include "app/http/base_response.h"

const char *red_json::firstPresent(const Json &obj, std::initializer_list<const char *> keys)
{
    if (obj.is_object()) {
        for (const char *key : keys) {
            const auto it = obj.find(key);
            if (it != obj.end() && !it->is_null())
                return key;
        }
    }
    // Needs at least one name in keys, since an empty list has no first element.
    return *keys.begin();
}

Json red_json::replyData(const BaseResponse &response)
{
    return response.decodedData().value_or(response.data);
}
