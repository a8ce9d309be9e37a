/*
 * Converts a forward body from JSON and back, leaving the list of messages to RecordsMsgEntity in
 * both directions.
 */
#include "app/views/chat/entity/forward_msg_entity.h"

#include "app/views/chat/entity/chat_json_read.h"
#include "app/views/chat/entity/records_msg_entity.h"

ForwardMsgEntity ForwardMsgEntity::fromJson(const Json &json)
{
    using namespace chat_json;
    const Json &o = requireObject(json, "forward body");
    ForwardMsgEntity e;
    e.type = number(o, "type");
    e.fromName = text(o, "fromName");
    e.toName = text(o, "toName");
    e.chatType = integer(o, "chatType");
    e.message = RecordsMsgEntity::readRecordList(o, "message");
    return e;
}

Json ForwardMsgEntity::toJson() const
{
    using chat_json::orNull;
    Json j = Json::object();
    j["type"] = orNull(type);
    j["fromName"] = orNull(fromName);
    j["toName"] = orNull(toName);
    j["chatType"] = orNull(chatType);
    // The test is for presence, not content: a list without elements still gets its key, whereas
    // the absent fields above are written as null.
    if (message)
        j["message"] = RecordsMsgEntity::writeRecordList(*message);
    return j;
}
