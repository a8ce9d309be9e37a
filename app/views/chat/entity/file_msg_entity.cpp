/*
 * Reads and writes the body of a file message. Reading first demands an object, then fills four
 * optional texts; writing puts the same keys back.
 */
#include "app/views/chat/entity/file_msg_entity.h"

#include "app/views/chat/entity/chat_json_read.h"

FileMsgEntity FileMsgEntity::fromJson(const Json &json)
{
    using namespace chat_json;
    const Json &o = requireObject(json, "file body");
    FileMsgEntity e;
    e.fileName = text(o, "fileName");
    e.fileLength = textForm(o, "fileLength");
    e.fileUrl = text(o, "fileUrl");
    e.md5 = text(o, "md5");
    return e;
}

Json FileMsgEntity::toJson() const
{
    using chat_json::orNull;
    Json j = Json::object();
    j["fileName"] = orNull(fileName);
    // After a read without this key the field holds the text "null", so that text is written, not
    // JSON null.
    j["fileLength"] = orNull(fileLength);
    j["fileUrl"] = orNull(fileUrl);
    j["md5"] = orNull(md5);
    return j;
}
