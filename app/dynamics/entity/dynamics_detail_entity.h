#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

// One post of the notes service, as every feed, detail page and pager passes it around. The members follow
// the wire's keys and the order the writer writes them in.
//
// Reading is strict about kinds: a value of another kind than its member (a number in "topicId", a text in
// an integer member) or a missing integer "collectTotal" makes the whole post unreadable. Absent keys give
// the defaults below. Members of type Json keep whatever was sent.
struct DynamicsDetailEntity {
    std::optional<std::int64_t> id;
    std::optional<std::int64_t> type; // 0 text only, 1 pictures, 2 video
    std::optional<QString> title;
    std::optional<QString> content; // in the rich-text markup
    // A list of texts as sent, or a text split into its URLs; anything else leaves it absent.
    std::optional<QStringList> fileUrls;
    std::optional<std::int64_t> categoryId;
    // The text form of whatever stands there: digits for a number, "null" when absent.
    QString userId = QStringLiteral("null");
    std::optional<QString> topicId;
    std::optional<QString> location;
    std::optional<QString> locationStr;
    std::optional<std::int64_t> showType;
    Json showUserIds;
    Json excludeUserIds;
    std::optional<QString> createTime;
    std::optional<QString> updateTime;
    Json categoryStr;
    std::int64_t likeTotal = 0; // absent, null, "null" and "" read as 0
    std::optional<std::int64_t> commentTotal;
    std::int64_t collectTotal = 0; // required
    std::optional<std::int64_t> isLike;
    std::optional<std::int64_t> isCollect;
    std::optional<std::int64_t> isFollowerAuthor;
    Json userAvatar;
    std::optional<QString> userNickName;
    Json topicList;
    // The selection mark of list pages: written, never read.
    bool check = false;
    // The JSON text of the tallest media item's ImgSize.
    std::optional<QString> size;
    std::optional<QString> productId;
    std::optional<QString> productName;
    std::optional<QString> productImg;
    std::optional<QString> groupId;
    std::optional<QString> groupName;
    std::optional<QString> groupAvatarUpdateTime;
    std::optional<std::int64_t> userSex;
    std::optional<QString> distanceStr;
    std::optional<std::int64_t> age;
    std::optional<std::int64_t> isShow;
    std::optional<std::int64_t> isOpenComment;
    std::optional<QString> excludeNames;
    std::optional<QString> showNames;
    std::optional<QString> circleName;
    std::optional<QString> circleId;
    std::optional<std::int64_t> auditStatus; // 0 and 3 under review, 1 approved, 2 rejected
    std::int64_t vipType = 0;
    std::optional<std::int64_t> tagsCount;
    std::optional<std::int64_t> isTop; // 1 pinned
    std::optional<std::int64_t> isSub;
    std::optional<std::int64_t> circleLevel;
    std::optional<std::int64_t> shareCount;
    std::optional<std::int64_t> dataType;
    std::optional<std::int64_t> circleMasterType;
    std::optional<std::int64_t> impressionDivide;
    std::int64_t oldPostId = 0;
    std::int64_t oldIsDelStatus = 1;
    std::optional<QStringList> tagse;

    bool operator==(const DynamicsDetailEntity &) const = default;

    // None (with `error` naming the key) when the post cannot be read.
    static std::optional<DynamicsDetailEntity> fromJson(const Json &json, QString *error = nullptr);
    // Every key in the wire's order; reading it back gives this post with `check` false.
    Json toJson() const;
};
