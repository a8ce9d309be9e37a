#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

namespace voice_live {

// One seat of a meeting room, in the room record and in the seat messages of the room.
struct MicInformation {
    std::optional<QString> micId;  // "1".."8"
    std::optional<QString> userId; // empty or null when the seat is free
    std::optional<QString> nickName;
    std::optional<bool> isSomeoneOnMic;
    std::optional<bool> isMute; // muted by a manager
    std::optional<bool> isLock; // nobody may take it
    std::optional<QString> userVip;
    std::optional<QString> headFrameUrl;
    // Local only, never written: the holder is among the media room's active speakers.
    std::optional<bool> isSpeaking;

    // Throws ChatJsonError for a value that is no object or a key of another kind than its own.
    static MicInformation fromJson(const Json &json);
    static std::optional<MicInformation> fromJson(const Json &json, QString *error);
    Json toJson() const;
};

} // namespace voice_live
