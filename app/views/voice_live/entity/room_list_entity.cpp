/*
 * Converts a page of rooms between JSON and a record, accepting two keys for the list but writing
 * only one. The rooms themselves are read and written by RoomInfoEntity.
 */
#include "app/views/voice_live/entity/room_list_entity.h"

#include "app/views/voice_live/entity/room_json.h"

namespace voice_live {

RoomListEntity RoomListEntity::fromJson(const Json &json)
{
    const Json &o = chat_json::requireObject(json, "room page");
    RoomListEntity r;
    r.count = chat_json::integer(o, "count");
    r.pageNo = chat_json::integer(o, "pageNo");
    r.pageSize = chat_json::integer(o, "pageSize");
    r.lists = room_json::list<RoomInfoEntity>(o, "lists");
    // With "lists": [] and one room under "list", that room is taken. Without a "list", the empty
    // list stays empty and a missing one stays absent. When "lists" has rooms, "list" is not
    // looked at.
    if (!r.lists || r.lists->empty()) {
        if (auto other = room_json::list<RoomInfoEntity>(o, "list"))
            r.lists = std::move(other);
    }
    return r;
}

std::optional<RoomListEntity> RoomListEntity::fromJson(const Json &json, QString *error)
{
    return chat_json::tryRead<RoomListEntity>(json, error);
}

Json RoomListEntity::toJson() const
{
    using chat_json::orNull;
    Json j = Json::object();
    j["count"] = orNull(count);
    j["pageNo"] = orNull(pageNo);
    j["pageSize"] = orNull(pageSize);
    // Rooms that came under "list" are written under "lists"; a present but empty list gives [].
    if (lists)
        j["lists"] = room_json::listJson(*lists);
    return j;
}

} // namespace voice_live
