#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

// The body of a voice note (type 2).
class VoiceMsgEntity {
public:
    std::optional<QString> voiceUrl;
    std::optional<std::int64_t> voiceDuration; // whole seconds

    static VoiceMsgEntity fromJson(const Json &json); // throws ChatJsonError
    Json toJson() const;
};
