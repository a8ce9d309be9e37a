#pragma once

#include <QString>

#include <optional>

#include "app/utils/json_util.h"

// The body of a video message (type 6): addresses of the video and its cover image.
class VideoMsgEntity {
public:
    std::optional<QString> videoUrl;
    std::optional<QString> videoUrlCover;

    static VideoMsgEntity fromJson(const Json &json); // throws ChatJsonError
    Json toJson() const;
};
