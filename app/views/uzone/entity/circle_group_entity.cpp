/*
 * Converts group records between the service's JSON and typed values. Reading is all or nothing: a
 * field of the wrong kind rejects its record, and one rejected record rejects the list that holds
 * it. Writing puts back the same six keys, with null for the optional fields that are empty.
 */
#include "app/views/uzone/entity/circle_group_entity.h"

std::optional<CircleGroupEntity> CircleGroupEntity::fromJson(const Json &json)
{
    if (!json.is_object())
        return std::nullopt;
    const auto groupId = json_util::strictText(json, "groupId");
    const auto desc = json_util::strictText(json, "desc");
    const auto count = json_util::strictInteger(json, "gmemberCount");
    const auto gname = json_util::strictText(json, "gname");
    const auto member = json_util::strictInteger(json, "isGroupMember");
    if (groupId.error || desc.error || count.error || gname.error || member.error)
        return std::nullopt;
    // Filled by position, so the values must keep the declaration order of the fields;
    // groupingVerification is left at its default.
    CircleGroupEntity group{groupId.value, desc.value, count.value, gname.value, member.value};
    // Any kind is accepted here: the string "1" stays 1, the number 1 is dumped as the text 1, and
    // an explicit null becomes the text null, the same as a missing key.
    if (const auto it = json.find("groupingVerification"); it != json.end())
        group.groupingVerification = it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                     : QString::fromStdString(it->dump());
    return group;
}

std::optional<QList<CircleGroupEntity>> CircleGroupEntity::listFromJson(const Json &json)
{
    if (!json.is_array())
        return std::nullopt;
    QList<CircleGroupEntity> groups;
    for (const Json &item : json) {
        std::optional<CircleGroupEntity> group = fromJson(item);
        if (!group)
            return std::nullopt;
        groups << std::move(*group);
    }
    return groups;
}

Json CircleGroupEntity::toJson() const
{
    const auto text = [](const std::optional<QString> &value) {
        return value ? Json(value->toStdString()) : Json(nullptr);
    };
    const auto integer = [](const std::optional<std::int64_t> &value) {
        return value ? Json(*value) : Json(nullptr);
    };
    Json out = Json::object();
    out["groupId"] = text(groupId);
    out["desc"] = text(desc);
    out["gmemberCount"] = integer(gmemberCount);
    out["gname"] = text(gname);
    out["isGroupMember"] = integer(isGroupMember);
    out["groupingVerification"] = groupingVerification.toStdString();
    return out;
}
