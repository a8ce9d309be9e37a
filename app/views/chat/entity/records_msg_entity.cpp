/*
 * Reads and writes a page of chat history, passing each element to ChatRecord. The list helpers
 * are static and take the key or the records as arguments, so they work without a page object.
 */
#include "app/views/chat/entity/records_msg_entity.h"

#include "app/views/chat/entity/chat_json_read.h"

RecordsMsgEntity RecordsMsgEntity::fromJson(const Json &json)
{
    const Json &o = chat_json::requireObject(json, "history page");
    RecordsMsgEntity e;
    e.records = readRecordList(o, "records");
    return e;
}

std::optional<RecordsMsgEntity> RecordsMsgEntity::fromJson(const Json &json, QString *error)
{
    return chat_json::tryRead<RecordsMsgEntity>(json, error);
}

Json RecordsMsgEntity::toJson() const
{
    Json j = Json::object();
    // An empty list is still written as [], so after a round trip it stays distinct from a missing
    // one.
    if (records)
        j["records"] = writeRecordList(*records);
    return j;
}

std::optional<std::vector<ChatRecord>> RecordsMsgEntity::readRecordList(const Json &obj, const char *key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return std::nullopt;
    if (!it->is_array())
        throw ChatJsonError(QStringLiteral("\"%1\" holds a value of another kind").arg(QLatin1String(key)));
    std::vector<ChatRecord> list;
    list.reserve(it->size());
    // If ChatRecord::fromJson throws for one element, the whole read ends there and no partial
    // list is returned.
    for (const Json &element : *it)
        list.push_back(ChatRecord::fromJson(element));
    return list;
}

Json RecordsMsgEntity::writeRecordList(const std::vector<ChatRecord> &records)
{
    Json list = Json::array();
    for (const ChatRecord &record : records)
        list.push_back(record.toJson());
    return list;
}
