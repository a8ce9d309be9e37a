#pragma once

#include <QString>

#include <optional>

#include "app/utils/json_util.h"
#include "app/views/short/entity/short_episode_detail_entity.h"
#include "app/views/short/entity/short_home_list_detail_entity.h"
#include "app/views/short/entity/short_page.h"

// A page of dramas. Throws ChatJsonError for a value that is no object, a key of another kind or a member
// that does not read; `toJson` writes "lists" only when it is set.
struct ShortHomeListEntity : ShortPage<ShortHomeListDetailEntity> {
    static ShortHomeListEntity fromJson(const Json &json);
    static std::optional<ShortHomeListEntity> fromJson(const Json &json, QString *error);
    Json toJson() const;
};

// A page of episodes, under the same rules.
struct ShortEpisodeListEntity : ShortPage<ShortEpisodeDetailEntity> {
    static ShortEpisodeListEntity fromJson(const Json &json);
    static std::optional<ShortEpisodeListEntity> fromJson(const Json &json, QString *error);
    Json toJson() const;
};
