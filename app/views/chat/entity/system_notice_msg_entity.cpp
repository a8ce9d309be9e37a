/*
 * Reads and writes the seven fields of a system notice body. Only `id` and `time` are read as
 * integers, the other five as text. The object check comes before the field reads, and writing
 * sets the seven keys even when their fields are absent.
 */
#include "app/views/chat/entity/system_notice_msg_entity.h"

#include "app/views/chat/entity/chat_json_read.h"

SystemNoticeMsgEntity SystemNoticeMsgEntity::fromJson(const Json &json)
{
    using namespace chat_json;
    const Json &o = requireObject(json, "system notice body");
    SystemNoticeMsgEntity e;
    e.id = integer(o, "id");
    e.title = text(o, "title");
    e.introduce = text(o, "introduce");
    e.time = integer(o, "time");
    e.content = text(o, "content");
    e.url = text(o, "url");
    e.createTime = text(o, "createTime");
    return e;
}

Json SystemNoticeMsgEntity::toJson() const
{
    using chat_json::orNull;
    Json j = Json::object();
    j["id"] = orNull(id);
    j["title"] = orNull(title);
    j["introduce"] = orNull(introduce);
    j["time"] = orNull(time);
    j["content"] = orNull(content);
    j["url"] = orNull(url);
    j["createTime"] = orNull(createTime);
    return j;
}
