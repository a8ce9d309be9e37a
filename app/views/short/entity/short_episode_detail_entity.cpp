/*
 * Converts one episode between JSON and its struct. Reading first demands an object and then takes
 * the fields by kind: optional ones, values kept as raw JSON, and the required counts. The two
 * directions are not mirror images: counts are read from decimal texts but written as integers, so
 * the output of toJson is not in the form that fromJson expects.
 */
#include "app/views/short/entity/short_episode_detail_entity.h"

#include "app/dynamics/entity/notes_json.h"
#include "app/views/chat/entity/chat_json_read.h"
#include "app/views/short/entity/short_json.h"

ShortEpisodeDetailEntity ShortEpisodeDetailEntity::fromJson(const Json &json)
{
    using namespace chat_json;
    const Json &obj = requireObject(json, "ShortEpisodeDetailEntity");
    ShortEpisodeDetailEntity e;
    e.id = integer(obj, "id");
    e.shortId = text(obj, "shortId");
    e.episodesId = text(obj, "episodesId");
    // Kept as the JSON value found, with no check of its kind; whoever uses it has to look at the
    // type first.
    e.userId = notes_json::any(obj, "userId");
    e.userNickName = notes_json::any(obj, "userNickName");
    e.userAvatar = notes_json::any(obj, "userAvatar");
    e.title = text(obj, "title");
    e.content = text(obj, "content");
    e.coverUrl = text(obj, "coverUrl");
    e.episodes = text(obj, "episodes");
    e.duration = text(obj, "duration");
    e.fileUrls = text(obj, "fileUrls");
    // A reply with "likeTotal": "12" gives the integer 12. One unreadable count makes the whole
    // episode fail, as there is no fallback to 0.
    e.likeTotal = short_json::requiredDecimalText(obj, "likeTotal");
    e.commentTotal = short_json::requiredDecimalText(obj, "commentTotal");
    e.collectTotal = short_json::requiredDecimalText(obj, "collectTotal");
    e.shareTotal = short_json::requiredDecimalText(obj, "shareTotal");
    e.isFollowerAuthor = flag(obj, "isFollowerAuthor");
    e.isCollect = flag(obj, "isCollect");
    e.isLike = flag(obj, "isLike");
    e.createTime = notes_json::any(obj, "createTime");
    e.updateTime = notes_json::any(obj, "updateTime");
    return e;
}

// Names no keys itself but passes the type to tryRead, so a new field needs no change here.
std::optional<ShortEpisodeDetailEntity> ShortEpisodeDetailEntity::fromJson(const Json &json, QString *error)
{
    return chat_json::tryRead<ShortEpisodeDetailEntity>(json, error);
}

Json ShortEpisodeDetailEntity::toJson() const
{
    using chat_json::orNull;
    Json j = Json::object();
    // An unset optional is written as null, so its key is still present. The raw JSON members go
    // out as they were read.
    j["id"] = orNull(id);
    j["shortId"] = orNull(shortId);
    j["episodesId"] = orNull(episodesId);
    j["userId"] = userId;
    j["userNickName"] = userNickName;
    j["userAvatar"] = userAvatar;
    j["title"] = orNull(title);
    j["content"] = orNull(content);
    j["coverUrl"] = orNull(coverUrl);
    j["episodes"] = orNull(episodes);
    j["duration"] = orNull(duration);
    j["fileUrls"] = orNull(fileUrls);
    j["likeTotal"] = likeTotal;
    j["commentTotal"] = commentTotal;
    j["collectTotal"] = collectTotal;
    j["shareTotal"] = shareTotal;
    j["isFollowerAuthor"] = orNull(isFollowerAuthor);
    j["isCollect"] = orNull(isCollect);
    j["isLike"] = orNull(isLike);
    j["createTime"] = createTime;
    j["updateTime"] = updateTime;
    return j;
}
