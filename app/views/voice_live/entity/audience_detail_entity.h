#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

namespace voice_live {

// One person of a meeting room as the service lists them (audience and admin lists).
struct AudienceDetailEntity {
    Json audienceId;
    std::optional<QString> nickname;
    std::optional<QString> avatar;
    QString userSex = QStringLiteral("null"); // "1" male, "0" female
    std::optional<QString> roomNo;
    QString userId = QStringLiteral("null");
    Json roomSeat;
    std::optional<QString> joinRoomTime;
    Json outRoomTime;
    QString audienceStatus = QStringLiteral("null");
    QString isAdmin = QStringLiteral("null");
    QString banSpeech = QStringLiteral("null");
    Json banType;
    Json banStartTime;
    Json banEndTime;
    QString kicOut = QStringLiteral("null");
    std::optional<QString> createTime;
    std::optional<QString> updateTime;
    QString delFlag = QStringLiteral("null");
    std::optional<QString> accountNumber;

    // Throws ChatJsonError for a value that is no object or a key of another kind than its own.
    static AudienceDetailEntity fromJson(const Json &json);
    static std::optional<AudienceDetailEntity> fromJson(const Json &json, QString *error);
    Json toJson() const;
};

} // namespace voice_live
