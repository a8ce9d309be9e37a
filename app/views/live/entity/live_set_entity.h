#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "app/utils/json_util.h"
#include "app/views/live/entity/admin_entity.h"

namespace live {

// The settings of a live room as the signed-in user sees them.
struct LiveSetEntity {
    std::optional<std::int64_t> bulletScreen; // 1 everybody may chat; anything else only the admins
    std::optional<std::int64_t> isStreamer;
    std::optional<QString> liveRoomCode;
    std::optional<std::int64_t> specialEffects;
    std::optional<std::int64_t> uninterested;
    std::optional<std::int64_t> userId;
    std::optional<std::int64_t> securityCamera; // 1 the streamer's video is shown
    std::optional<std::int64_t> mike;
    std::optional<std::int64_t> givingGifts;
    std::vector<AdminEntity> roomAdmin;
    QString banSpeech = QStringLiteral("null"); // "1": I may not chat here

    bool muted() const { return banSpeech == QLatin1String("1"); }

    // The plain keys; then "bulletScreenDisable" holding the integer 1 turns bulletScreen to 0; then
    // "roomAdmin", which the service sends as the JSON text of the admin array (empty as Utils::isEmpty
    // means: no admins); then banSpeech. Throws ChatJsonError for a value that is no object, a key of
    // another kind than its own, or a roomAdmin that is not empty and not the text of an array of admins.
    static LiveSetEntity fromJson(const Json &json);
    static std::optional<LiveSetEntity> fromJson(const Json &json, QString *error);
    // roomAdmin is written as the array itself, not as its text.
    Json toJson() const;
};

} // namespace live
