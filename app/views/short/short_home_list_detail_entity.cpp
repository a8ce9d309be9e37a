/*
 * Reads a drama from a JSON object key by key through the chat_json readers and keeps the whole
 * object beside the fields.
 */
#include "app/views/short/short_home_list_detail_entity.h"

#include <QStringList>

#include "app/views/chat/entity/chat_json_read.h"

ShortHomeListDetailEntity ShortHomeListDetailEntity::fromJson(const Json &json)
{
    const Json &obj = chat_json::requireObject(json, "ShortHomeListDetailEntity");
    ShortHomeListDetailEntity e;
    e.coverUrl = chat_json::text(obj, "coverUrl");
    e.name = chat_json::text(obj, "name");
    e.episodes = chat_json::integerOrDecimalText(obj, "episodes");
    e.playedCount = chat_json::integerOrDecimalText(obj, "playedCount");
    // The kind is tested first because lists and texts need different readers.
    const auto tags = obj.find("tags");
    if (tags != obj.end() && tags->is_array()) {
        // ["a", "b"] gives "a b"; an unread list gives an empty text, not an unset one.
        const std::optional<QStringList> list = chat_json::textList(obj, "tags");
        e.tags = list ? list->join(QLatin1Char(' ')) : QString();
    } else {
        e.tags = chat_json::text(obj, "tags");
    }
    e.raw = obj;
    return e;
}
