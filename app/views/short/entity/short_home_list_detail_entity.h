#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

// One short drama, as the drama lists carry it and as the body of the drama card message (type 18).
struct ShortHomeListDetailEntity {
    std::optional<std::int64_t> id;
    std::optional<QString> name;
    std::optional<QString> intro;
    std::optional<QString> coverUrl;
    std::optional<QString> authorUserId; // text form
    std::optional<QString> userNickName;
    std::optional<QString> tags;         // a list of tags from older cards arrives joined by blanks
    std::optional<QString> episodes;     // text form
    std::optional<QString> playedCount;  // text form
    std::optional<QString> collectTotal; // text form
    std::optional<QString> shareTotal;   // text form
    std::optional<QString> lastPublishTime;
    std::optional<std::int64_t> sort;
    std::optional<std::int64_t> status;
    std::optional<std::int64_t> commentTotal;
    std::optional<std::int64_t> updateStatus;
    std::optional<QString> createTime;
    std::optional<QString> updateTime;
    std::optional<std::int64_t> delFlag;
    std::optional<bool> isFollowerAuthor;
    std::optional<QString> watchTime;

    // Without "id" the drama's id comes from "shortId", which must then be its decimal text. Throws
    // ChatJsonError for a value that is not an object or a key of another kind.
    static ShortHomeListDetailEntity fromJson(const Json &json);
    static std::optional<ShortHomeListDetailEntity> fromJson(const Json &json, QString *error);
    // All 21 keys, absent values as null; this is the drama card's body.
    Json toJson() const;

    friend bool operator==(const ShortHomeListDetailEntity &, const ShortHomeListDetailEntity &) = default;
};
