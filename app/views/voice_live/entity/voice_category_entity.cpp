/*
 * Converts one room type between JSON and a struct of optional fields, using the same nine keys in
 * both directions. Reading checks that the value is an object before it takes a field from it.
 */
#include "app/views/voice_live/entity/voice_category_entity.h"

#include "app/views/voice_live/entity/room_json.h"

namespace voice_live {

using chat_json::orNull;

VoiceCategoryEntity VoiceCategoryEntity::fromJson(const Json &json)
{
    const Json &o = chat_json::requireObject(json, "room type");
    VoiceCategoryEntity r;
    r.typeId = chat_json::integer(o, "typeId");
    r.typeName = chat_json::text(o, "typeName");
    r.typeDescription = chat_json::text(o, "typeDescription");
    r.typeStatus = chat_json::integer(o, "typeStatus");
    r.sort = chat_json::integer(o, "sort");
    r.createTime = chat_json::text(o, "createTime");
    r.updateTime = chat_json::text(o, "updateTime");
    r.delFlag = chat_json::integer(o, "delFlag");
    r.typeImg = chat_json::text(o, "typeImg");
    return r;
}

// Leaves parsing and error reporting to tryRead, so the caller must test the optional before using
// it.
std::optional<VoiceCategoryEntity> VoiceCategoryEntity::fromJson(const Json &json, QString *error)
{
    return chat_json::tryRead<VoiceCategoryEntity>(json, error);
}

// Assigns each key even when its field is unset, so the object carries all nine keys and not just
// the filled ones.
Json VoiceCategoryEntity::toJson() const
{
    Json j = Json::object();
    j["typeId"] = orNull(typeId);
    j["typeName"] = orNull(typeName);
    j["typeDescription"] = orNull(typeDescription);
    j["typeStatus"] = orNull(typeStatus);
    j["sort"] = orNull(sort);
    j["createTime"] = orNull(createTime);
    j["updateTime"] = orNull(updateTime);
    j["delFlag"] = orNull(delFlag);
    j["typeImg"] = orNull(typeImg);
    return j;
}

} // namespace voice_live
