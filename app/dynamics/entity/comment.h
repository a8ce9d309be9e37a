#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "app/utils/json_util.h"

// One comment of a post with the replies loaded with it. The reader and the writer use different keys for
// the commenter and the name replied to (see toJson).
struct Comment {
    // What the constructor with named fields takes; `images` and `hasMoreReplies` as a caller may hold them.
    struct Fields {
        std::optional<std::int64_t> id;
        std::optional<QString> content;
        std::optional<QString> province;
        std::optional<QString> userId;
        std::optional<QString> nickName;
        std::optional<QString> userAvatarFileName;
        std::int64_t parentId = 0;
        std::optional<QString> targetReplyUid;
        std::optional<QString> targetReplyNickname;
        std::optional<QString> images;
        std::int64_t likes = 0;
        Json hasMoreReplies;
        std::optional<bool> isTop;
        std::int64_t isLike = 0;
        QString createTime;
        QString displayTime;
        std::optional<std::vector<Comment>> replies;
    };

    std::optional<std::int64_t> id;
    std::optional<QString> content; // in the rich-text markup
    std::optional<QString> province;
    std::optional<QString> userId;
    std::optional<QString> nickName;
    std::optional<QString> userAvatarFileName;
    std::int64_t parentId = 0; // the top-level comment replied to
    std::optional<QString> targetReplyUid;
    std::optional<QString> targetReplyNickname;
    QString images; // the attached picture's URL, "" for none
    std::int64_t likes = 0;
    std::int64_t hasMoreReplies = 0; // replies not loaded yet
    std::optional<bool> isTop;
    std::int64_t isLike = 0;
    QString createTime;
    // The time text of createTime as lists show it; made while reading, never written.
    QString displayTime;
    std::optional<std::vector<Comment>> replies;

    Comment() = default;
    // A null images becomes ""; hasMoreReplies becomes the integer of its text form (0 for null or no
    // number).
    explicit Comment(Fields fields);

    bool operator==(const Comment &) const = default;

    // None (with `error`) for a value of another kind in a key, a "createTime" that is missing or does not
    // parse, or a reply that is not an object.
    static std::optional<Comment> fromJson(const Json &json, QString *error = nullptr);
    // The commenter goes under "commentUserId", "commentUserName", "commentUserAvatar" and the name replied
    // to under "replyUserName"; replies and the display time are not written.
    Json toJson() const;
};
