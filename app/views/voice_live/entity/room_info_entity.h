#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "app/utils/json_util.h"
#include "app/views/voice_live/entity/mic_information.h"

namespace voice_live {

// One meeting room as the service reports it (the room record, one entry of a room list page).
// Text-form fields hold the text form of whatever was sent, "null" when nothing was.
struct RoomInfoEntity {
    std::optional<QString> nickname;
    std::optional<QString> avatar;
    std::optional<std::int64_t> userSex;
    QString id = QStringLiteral("null");
    QString userId = QStringLiteral("null"); // the owner's id
    std::optional<QString> roomNo;           // the meeting number of most room requests
    std::optional<QString> roomCode;         // key of the room record and name of the media room
    std::optional<QString> roomName;
    std::optional<QString> roomNotice;
    Json roomType;
    Json roomCoverUrl;
    QString status = QStringLiteral("null"); // "1" running, "2" ended, "3" not started
    Json startTime;
    Json endTime;
    Json duration;
    std::int64_t userCount = 0; // the integer parse of what was sent, else 0
    QString userTotalCount = QStringLiteral("null");
    QString receiveIntegral = QStringLiteral("null");
    QString receiveGiftCount = QStringLiteral("null");
    QString sendGiftUserCount = QStringLiteral("null");
    Json totalIncome;
    std::optional<QString> createTime;
    std::optional<QString> updateTime;
    QString delFlag = QStringLiteral("null");
    QString isFollower = QStringLiteral("null");
    QString identity = QStringLiteral("null"); // "2" admin, "3" participant (as the caller sees the room)
    Json roomSeatLock;
    Json roomSeatMute;
    std::optional<std::int64_t> roomLock; // 1 with password, 2 without
    Json roomPassword;
    Json backgroundImage;
    std::optional<std::int64_t> screenSpeech;            // 1 chat screen on, 2 off
    std::optional<std::int64_t> joinRoomNotice;          // 1 entrances announced, 2 not
    std::optional<std::int64_t> giftNotic;               // 2 gift lines off
    std::optional<std::vector<MicInformation>> roomSeat; // only when the key was there
    std::optional<QString> borderColor;
    std::optional<QString> userVip;
    std::optional<QString> headFrameUrl;
    std::optional<std::int64_t> inRoom; // 1 the owner is in the room, 2 away
    std::optional<QString> lastEndTime; // when the meeting ends (ISO-8601)
    std::optional<QString> banSpeech;   // "1": the caller may not chat
    std::optional<QString> initiator;
    std::optional<QString> summary;
    std::optional<std::int64_t> meetingType; // 1 scheduled, 2 quick

    // Throws ChatJsonError for a value that is no object or a key of another kind than its own.
    static RoomInfoEntity fromJson(const Json &json);
    static std::optional<RoomInfoEntity> fromJson(const Json &json, QString *error);
    Json toJson() const;
};

} // namespace voice_live
