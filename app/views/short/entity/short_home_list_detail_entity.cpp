/*
 * Turns the JSON record of one drama into a struct of optional fields and back. Reading checks
 * that the value is an object, then takes each key by the kind it may arrive in: strict text,
 * strict integer, flag, or any value as its text. Writing uses one fixed layout, so a record that
 * arrived in an older shape leaves in the current one.
 */
#include "app/views/short/entity/short_home_list_detail_entity.h"

#include <QStringList>

#include "app/views/chat/entity/chat_json_read.h"
#include "app/views/short/entity/short_json.h"

ShortHomeListDetailEntity ShortHomeListDetailEntity::fromJson(const Json &json)
{
    using namespace chat_json;
    const Json &obj = requireObject(json, "ShortHomeListDetailEntity");
    ShortHomeListDetailEntity e;
    // Yields an integer or throws, so a successful read leaves the id set: {"shortId": "42"} gives
    // 42, and a record with neither key is refused.
    e.id = short_json::integerOrFallbackText(obj, "id", "shortId");
    e.name = text(obj, "name");
    e.intro = text(obj, "intro");
    e.coverUrl = text(obj, "coverUrl");
    e.authorUserId = short_json::textForm(obj, "authorUserId");
    e.userNickName = text(obj, "userNickName");
    const auto tags = obj.find("tags");
    // The value's shape picks the reader, because the strict text read is not meant for an array.
    // ["love", "city"] becomes "love city", and an empty array gives an empty text, not an absent
    // value.
    if (tags != obj.end() && tags->is_array()) {
        const std::optional<QStringList> list = textList(obj, "tags");
        e.tags = list ? list->join(QLatin1Char(' ')) : QString();
    } else {
        e.tags = text(obj, "tags");
    }
    e.episodes = short_json::textForm(obj, "episodes");
    e.playedCount = short_json::textForm(obj, "playedCount");
    e.collectTotal = short_json::textForm(obj, "collectTotal");
    e.shareTotal = short_json::textForm(obj, "shareTotal");
    e.lastPublishTime = text(obj, "lastPublishTime");
    e.sort = integer(obj, "sort");
    e.status = integer(obj, "status");
    e.commentTotal = integer(obj, "commentTotal");
    e.updateStatus = integer(obj, "updateStatus");
    e.createTime = text(obj, "createTime");
    e.updateTime = text(obj, "updateTime");
    e.delFlag = integer(obj, "delFlag");
    e.isFollowerAuthor = flag(obj, "isFollowerAuthor");
    e.watchTime = text(obj, "watchTime");
    return e;
}

std::optional<ShortHomeListDetailEntity> ShortHomeListDetailEntity::fromJson(const Json &json, QString *error)
{
    return chat_json::tryRead<ShortHomeListDetailEntity>(json, error);
}

Json ShortHomeListDetailEntity::toJson() const
{
    using chat_json::orNull;
    Json j = Json::object();
    // The id goes out under "id" even when it was read from "shortId". Tags likewise leave as the
    // joined text, and the counts as text, which fromJson reads back unchanged.
    j["id"] = orNull(id);
    j["name"] = orNull(name);
    j["intro"] = orNull(intro);
    j["coverUrl"] = orNull(coverUrl);
    j["authorUserId"] = orNull(authorUserId);
    j["userNickName"] = orNull(userNickName);
    j["tags"] = orNull(tags);
    j["episodes"] = orNull(episodes);
    j["playedCount"] = orNull(playedCount);
    j["collectTotal"] = orNull(collectTotal);
    j["shareTotal"] = orNull(shareTotal);
    j["lastPublishTime"] = orNull(lastPublishTime);
    j["sort"] = orNull(sort);
    j["status"] = orNull(status);
    j["updateStatus"] = orNull(updateStatus);
    j["createTime"] = orNull(createTime);
    j["updateTime"] = orNull(updateTime);
    j["delFlag"] = orNull(delFlag);
    j["isFollowerAuthor"] = orNull(isFollowerAuthor);
    j["watchTime"] = orNull(watchTime);
    j["commentTotal"] = orNull(commentTotal);
    return j;
}
