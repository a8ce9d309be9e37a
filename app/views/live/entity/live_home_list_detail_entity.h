#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

namespace live {

// One live room: an entry of the live lists, the room record, the summary of an ended live, and the body
// of the chat's live card (message type 17), which other clients write too. Text-form fields hold the
// text form of whatever was sent, "null" when nothing was.
struct LiveHomeListDetailEntity {
    std::optional<QString> avatar; // the streamer's avatar file name
    std::optional<QString> createTime;
    std::optional<std::int64_t> delFlag;
    std::optional<std::int64_t> likeCount;
    std::optional<QString> liveCoverUrl;
    std::optional<QString> liveDescription; // the first line of the room's chat
    std::optional<std::int64_t> liveId;
    std::optional<QString> liveRoomCode; // also the media room's name
    std::optional<QString> liveRoomNo;
    std::optional<QString> liveRoomTitle;
    std::optional<QString> liveStartTime;
    std::optional<std::int64_t> liveStatus;
    std::optional<std::int64_t> liveUserCount;      // in the room now
    std::optional<std::int64_t> liveUserTotalCount; // everyone who watched
    QString liveUserId = QStringLiteral("null");    // the streamer
    std::optional<QString> nickname;                // the streamer's
    std::optional<std::int64_t> receiveGiftCount;
    std::optional<double> receiveIntegral;
    std::optional<std::int64_t> sendGiftUserCount;
    std::optional<QString> updateTime;
    std::optional<std::int64_t> userSex;
    QString commodityIncome = QStringLiteral("null");
    QString totalIncome = QStringLiteral("null");
    QString orderCount = QStringLiteral("null");
    QString fansCount = QStringLiteral("null");
    std::optional<std::int64_t> isFollower; // 1 I follow the streamer, 2 I do not
    std::int64_t merId = -1;                // the shop's merchant; -1 no shop

    bool hasShop() const { return merId != -1; }

    // Throws ChatJsonError for a value that is no object or a key of another kind than its own. A number
    // in liveRoomCode or liveRoomNo is taken as its decimal text: cards written by other clients carry them
    // so and must keep opening.
    static LiveHomeListDetailEntity fromJson(const Json &json);
    static std::optional<LiveHomeListDetailEntity> fromJson(const Json &json, QString *error);
    // Every key in the record's order, liveUserTotalCount last; every key written is read back.
    Json toJson() const;
};

} // namespace live
