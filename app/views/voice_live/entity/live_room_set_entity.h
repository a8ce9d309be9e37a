#pragma once

#include <QString>

#include <cstdint>

#include "app/utils/json_util.h"

namespace voice_live {

// One entry of the room settings sheet: what it opens (`id`), its name and its picture.
struct LiveRoomSetEntity {
    std::int64_t id = 0;
    QString name;
    QString icon;

    // {"id", "name", "icon"}.
    Json toJson() const;
};

} // namespace voice_live
