/*
 * Reads a post from JSON and writes it back. Reading happens in one throwing function, and the
 * public entry point turns a ChatJsonError into an empty result, so a half-filled post never
 * reaches the caller. Scalar keys mostly go through the shared strict readers, while the file URLs
 * and the like total have more lenient ones here, and several members are carried as raw JSON. The
 * writer names its keys separately from the reader, so a key added on one side needs its twin on
 * the other.
 */
#include "app/dynamics/entity/dynamics_detail_entity.h"

#include "app/dynamics/entity/notes_json.h"
#include "app/utils/oss_image_util.h"

namespace {

// Never raises an error of its own for a wrong kind: a number or an object under the key gives the
// same absent result as a missing key, and the rest of the post is still read.
std::optional<QStringList> notesPostFileUrls(const Json &obj)
{
    const auto it = obj.find("fileUrls");
    if (it == obj.end())
        return std::nullopt;
    if (it->is_string())
        return OssImageUtil::splitUrls(QString::fromStdString(it->get_ref<const std::string &>()));
    if (!it->is_array())
        return std::nullopt;
    QStringList urls;
    urls.reserve(qsizetype(it->size()));
    for (const Json &url : *it) {
        // One element that is no text drops the whole list, not just itself: ["a", 5] gives an
        // absent list rather than one holding "a".
        if (!url.is_string())
            return std::nullopt;
        urls << QString::fromStdString(url.get_ref<const std::string &>());
    }
    return urls;
}

// "likeTotal": absent, null, "null" and "" are no likes; any other text is of the wrong kind.
std::int64_t notesPostLikeTotal(const Json &obj)
{
    const auto it = obj.find("likeTotal");
    // Only these two texts are caught here. Another text, such as "12", is not converted but falls
    // through to the strict reader below.
    if (it != obj.end() && it->is_string()) {
        const auto &s = it->get_ref<const std::string &>();
        if (s.empty() || s == "null")
            return 0;
    }
    return chat_json::integer(obj, "likeTotal").value_or(0);
}

DynamicsDetailEntity notesReadPost(const Json &json)
{
    const Json &o = chat_json::requireObject(json, "a post");
    using chat_json::integer;
    using chat_json::text;
    DynamicsDetailEntity p;
    p.id = integer(o, "id");
    p.type = integer(o, "type");
    p.title = text(o, "title");
    p.content = text(o, "content");
    p.fileUrls = notesPostFileUrls(o);
    p.categoryId = integer(o, "categoryId");
    p.userId = chat_json::textForm(o, "userId");
    p.topicId = text(o, "topicId");
    p.location = text(o, "location");
    p.locationStr = text(o, "locationStr");
    p.showType = integer(o, "showType");
    // A raw member is null both when its key is absent and when it was sent as null, so the two
    // cases cannot be told apart after reading.
    p.showUserIds = notes_json::any(o, "showUserIds");
    p.excludeUserIds = notes_json::any(o, "excludeUserIds");
    p.createTime = text(o, "createTime");
    p.updateTime = text(o, "updateTime");
    p.categoryStr = notes_json::any(o, "categoryStr");
    p.likeTotal = notesPostLikeTotal(o);
    p.commentTotal = integer(o, "commentTotal");
    const auto collect = o.find("collectTotal");
    // The check comes before the read because the reader returns an optional that is dereferenced
    // just below. A value such as 5.0 is a floating number to the JSON library and is refused,
    // while 5 passes.
    if (collect == o.end() || !(collect->is_number_integer()))
        throw ChatJsonError(QStringLiteral("\"collectTotal\" is not an integer"));
    p.collectTotal = *integer(o, "collectTotal");
    p.isLike = integer(o, "isLike");
    p.isCollect = integer(o, "isCollect");
    p.isFollowerAuthor = integer(o, "isFollowerAuthor");
    p.userAvatar = notes_json::any(o, "userAvatar");
    p.userNickName = text(o, "userNickName");
    p.topicList = notes_json::any(o, "topicList");
    p.size = text(o, "size");
    p.productId = text(o, "productId");
    p.productName = text(o, "productName");
    p.productImg = text(o, "productImg");
    p.groupId = text(o, "groupId");
    p.groupName = text(o, "groupName");
    p.groupAvatarUpdateTime = text(o, "groupAvatarUpdateTime");
    p.userSex = integer(o, "userSex");
    p.distanceStr = text(o, "distanceStr");
    p.age = integer(o, "age");
    p.isShow = integer(o, "isShow");
    p.isOpenComment = integer(o, "isOpenComment");
    p.excludeNames = text(o, "excludeNames");
    p.showNames = text(o, "showNames");
    p.circleName = text(o, "circleName");
    p.circleId = text(o, "circleId");
    p.auditStatus = integer(o, "auditStatus");
    p.vipType = integer(o, "vipType").value_or(0);
    p.tagsCount = integer(o, "tagsCount");
    p.isTop = integer(o, "isTop");
    p.isSub = integer(o, "isSub");
    p.circleLevel = integer(o, "circleLevel");
    p.shareCount = integer(o, "shareCount");
    p.dataType = integer(o, "dataType");
    p.circleMasterType = integer(o, "circleMasterType");
    p.impressionDivide = integer(o, "impressionDivide");
    // Assigned only when there is a value, so the struct's own defaults survive. That matters most
    // for oldIsDelStatus, whose default is 1: a value_or(0) as used for vipType would change what
    // a missing key means.
    if (const auto v = integer(o, "oldPostId"))
        p.oldPostId = *v;
    if (const auto v = integer(o, "oldIsDelStatus"))
        p.oldIsDelStatus = *v;
    if (auto v = chat_json::textList(o, "tagse"))
        p.tagse = std::move(*v);
    return p;
}

} // namespace

std::optional<DynamicsDetailEntity> DynamicsDetailEntity::fromJson(const Json &json, QString *error)
{
    // Capturing by reference is fine because tryRead runs the lambda before it returns. Only
    // ChatJsonError is turned into an empty result; other exceptions pass through to the caller.
    return notes_json::tryRead([&] { return notesReadPost(json); }, error);
}

Json DynamicsDetailEntity::toJson() const
{
    using notes_json::orNull;
    // The assignments follow the member order of the struct, so a new key belongs at the position
    // of its member.
    Json j = Json::object();
    j["id"] = orNull(id);
    j["type"] = orNull(type);
    j["title"] = orNull(title);
    j["content"] = orNull(content);
    // An absent list is written as null and an empty one as an empty array, which keeps them
    // distinct on the next read. URLs that arrived as one text go out as an array.
    j["fileUrls"] = notes_json::list(fileUrls);
    j["categoryId"] = orNull(categoryId);
    // A plain text, not an optional: a post read without this key writes the text "null" here, not
    // a JSON null.
    j["userId"] = userId;
    j["topicId"] = orNull(topicId);
    j["location"] = orNull(location);
    j["locationStr"] = orNull(locationStr);
    j["showType"] = orNull(showType);
    j["showUserIds"] = showUserIds;
    j["excludeUserIds"] = excludeUserIds;
    j["createTime"] = orNull(createTime);
    j["updateTime"] = orNull(updateTime);
    j["categoryStr"] = categoryStr;
    j["likeTotal"] = likeTotal;
    j["commentTotal"] = orNull(commentTotal);
    j["collectTotal"] = collectTotal;
    j["isLike"] = orNull(isLike);
    j["isCollect"] = orNull(isCollect);
    j["isFollowerAuthor"] = orNull(isFollowerAuthor);
    j["userAvatar"] = userAvatar;
    j["userNickName"] = orNull(userNickName);
    j["topicList"] = topicList;
    j["check"] = check;
    j["size"] = orNull(size);
    j["productId"] = orNull(productId);
    j["productName"] = orNull(productName);
    j["productImg"] = orNull(productImg);
    j["groupId"] = orNull(groupId);
    j["groupName"] = orNull(groupName);
    j["groupAvatarUpdateTime"] = orNull(groupAvatarUpdateTime);
    j["userSex"] = orNull(userSex);
    j["distanceStr"] = orNull(distanceStr);
    j["age"] = orNull(age);
    j["isShow"] = orNull(isShow);
    j["isOpenComment"] = orNull(isOpenComment);
    j["excludeNames"] = orNull(excludeNames);
    j["showNames"] = orNull(showNames);
    j["circleName"] = orNull(circleName);
    j["circleId"] = orNull(circleId);
    j["auditStatus"] = orNull(auditStatus);
    j["vipType"] = vipType;
    j["tagsCount"] = orNull(tagsCount);
    j["isTop"] = orNull(isTop);
    j["isSub"] = orNull(isSub);
    j["circleLevel"] = orNull(circleLevel);
    j["shareCount"] = orNull(shareCount);
    j["dataType"] = orNull(dataType);
    j["circleMasterType"] = orNull(circleMasterType);
    j["impressionDivide"] = orNull(impressionDivide);
    // These two are plain integers, so 0 and 1 are written even when the keys were never received.
    j["oldPostId"] = oldPostId;
    j["oldIsDelStatus"] = oldIsDelStatus;
    j["tagse"] = notes_json::list(tagse);
    return j;
}
