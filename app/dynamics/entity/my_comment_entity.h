#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

// One interaction notice: a like, a comment received or a mention, with the post it concerns.
struct MyCommentEntity {
    std::optional<std::int64_t> postId;
    std::optional<std::int64_t> commentId;
    std::optional<QString> commentContent;
    Json commentImage;
    std::optional<QString> postType;
    std::optional<QString> postTitle;
    std::optional<QString> postImage;
    Json postContent;
    std::optional<QString> userId;
    std::optional<QString> userNickName;
    std::optional<QString> userAvatar;
    Json createTime;
    std::optional<QString> gender;
    Json parentCommentVo;
    std::optional<QString> timeDiffStr;
    std::optional<std::int64_t> likeType;

    // None (with `error` naming the key) when `json` is no object or a key holds a value of another kind;
    // the keys kept as sent take anything.
    static std::optional<MyCommentEntity> fromJson(const Json &json, QString *error = nullptr);
    // The same keys, none as null.
    Json toJson() const;

    // postContent's text, "" when it is no text.
    QString postContentText() const;
};
