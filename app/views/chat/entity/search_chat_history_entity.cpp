/*
 * Reads one history search hit without throwing. Two local helpers check the kind of each value,
 * so one unusable value costs only its own field and the rest of the hit survives.
 */
#include "app/views/chat/entity/search_chat_history_entity.h"

#include <limits>

namespace {

std::optional<std::int64_t> searchHitInteger(const Json &obj, const char *key)
{
    const auto it = obj.find(key);
    if (it == obj.end())
        return std::nullopt;
    // Unsigned comes first because is_number_integer() is also true for unsigned values. Without
    // the range check 9223372036854775808, one above the int64 maximum, would turn negative; it
    // reads as absent instead.
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        if (value > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return std::int64_t(value);
    }
    if (it->is_number_integer())
        return it->get<std::int64_t>();
    // Fractions end here too: 3.0 is stored as a float and reads as absent.
    return std::nullopt;
}

std::optional<QString> searchHitText(const Json &obj, const char *key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

SearchChatHistoryEntity SearchChatHistoryEntity::fromJson(const Json &json)
{
    SearchChatHistoryEntity e;
    if (!json.is_object())
        return e;
    e.chatType = searchHitInteger(json, "chatType");
    e.msgType = searchHitInteger(json, "msgType");
    e.resultCount = searchHitInteger(json, "resultCount");
    e.dataId = searchHitText(json, "dataId");
    e.date = searchHitInteger(json, "date");
    e.text = searchHitText(json, "text");
    e.fp = searchHitText(json, "fp");
    e.senderId = searchHitText(json, "senderId");
    e.senderDisplayName = searchHitText(json, "senderDisplayName");
    return e;
}
