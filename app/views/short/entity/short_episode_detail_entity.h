#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

// One episode of a drama. `id` is the episode's identity inside the client; the four counts arrive as the
// decimal texts of integers and are required.
struct ShortEpisodeDetailEntity {
    std::optional<std::int64_t> id;
    std::optional<QString> shortId;
    std::optional<QString> episodesId;
    Json userId;
    Json userNickName;
    Json userAvatar;
    std::optional<QString> title;
    std::optional<QString> content;
    std::optional<QString> coverUrl;
    std::optional<QString> episodes;
    std::optional<QString> duration;
    std::optional<QString> fileUrls; // one URL
    std::int64_t likeTotal = 0;
    std::int64_t commentTotal = 0;
    std::int64_t collectTotal = 0;
    std::int64_t shareTotal = 0;
    std::optional<bool> isFollowerAuthor;
    std::optional<bool> isCollect;
    std::optional<bool> isLike;
    Json createTime;
    Json updateTime;

    // Throws ChatJsonError for a value that is not an object, a key of another kind or a count that is not
    // the text of an integer.
    static ShortEpisodeDetailEntity fromJson(const Json &json);
    static std::optional<ShortEpisodeDetailEntity> fromJson(const Json &json, QString *error);
    // All 21 keys, the counts as integers.
    Json toJson() const;

    friend bool operator==(const ShortEpisodeDetailEntity &, const ShortEpisodeDetailEntity &) = default;
};
