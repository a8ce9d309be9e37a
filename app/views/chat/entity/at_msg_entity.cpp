/*
 * Reads the body of a mention message with the strict JSON reads and writes it back with three
 * fixed keys, an absent value as null.
 */
#include "app/views/chat/entity/at_msg_entity.h"

#include "app/views/chat/entity/chat_json_read.h"

AtMsgEntity AtMsgEntity::fromJson(const Json &json)
{
    using namespace chat_json;
    const Json &o = requireObject(json, "mention body");
    AtMsgEntity e;
    e.content = text(o, "content");
    e.userIds = textList(o, "userIds").value_or(QStringList());
    e.isAll = number(o, "isAll");
    return e;
}

Json AtMsgEntity::toJson() const
{
    using chat_json::orNull;
    Json j = Json::object();
    j["content"] = orNull(content);
    if (mentionsEveryone()) {
        j["userIds"] = nullptr;
    } else {
        Json ids = Json::array();
        for (const QString &id : userIds)
            ids.push_back(id);
        j["userIds"] = std::move(ids);
    }
    // The overload for doubles applies here, so a stored 1.0 goes out as the integer 1.
    j["isAll"] = orNull(isAll);
    return j;
}
