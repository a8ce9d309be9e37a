#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

namespace live {

// One member of a live room's audience.
struct AudienceDetailEntity {
    std::optional<std::int64_t> audienceStatus;
    std::optional<QString> avatar;
    std::optional<QString> banSpeech;
    std::optional<QString> createTime;
    std::optional<std::int64_t> delFlag;
    std::optional<std::int64_t> isAdmin;
    std::optional<QString> joinRoomTime;
    std::optional<QString> kicOut;
    std::optional<QString> liveRoomCode;
    std::optional<QString> nickname;
    std::optional<QString> outRoomTime;
    std::optional<QString> updateTime;
    QString userId = QStringLiteral("null");
    std::optional<std::int64_t> userSex;
    QString liveGiftIncome = QStringLiteral("null"); // the gift value given in this live

    // Throws ChatJsonError for a value that is no object or a key of another kind than its own.
    static AudienceDetailEntity fromJson(const Json &json);
    static std::optional<AudienceDetailEntity> fromJson(const Json &json, QString *error);
    Json toJson() const;
};

} // namespace live
