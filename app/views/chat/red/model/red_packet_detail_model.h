#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

// A red packet as the detail query describes it. Amounts stay the service's decimal texts.
class RedPacketDetailModel {
public:
    std::optional<std::int64_t> id;
    std::optional<QString> senderId; // also "srcUid", "sendUid"
    std::optional<QString> content;
    std::optional<QString> title;
    std::optional<std::int64_t> useNum; // claims made so far
    std::optional<QString> groupId;
    std::optional<QString> targetUserId;
    QString targetNickname;
    std::optional<QString> type;
    std::optional<std::int64_t> subType;
    std::optional<QString> totalAmount;     // also "totalPrice"
    std::optional<std::int64_t> totalCount; // also "totalNum"
    std::optional<QString> remainingAmount; // also "residuePrice"
    std::optional<std::int64_t> remainingCount;
    std::optional<std::int64_t> status;
    std::optional<QString> remark;
    std::optional<QString> expireTime;
    std::optional<QString> createTime;
    std::optional<Json> updateTime; // kept as sent
    std::optional<std::int64_t> delFlag;
    bool isClick = false;
    bool received = false;

    // Ids, amounts and the group and target ids take the text form of any value; the counts, codes and
    // other texts must hold their kind or be absent, else ChatJsonError. The two flags read false unless
    // they are JSON true. A value that is no object throws too.
    static RedPacketDetailModel fromJson(const Json &json);
    // The 22 keys under their first names in wire order, absent values as null.
    Json toJson() const;

    bool operator==(const RedPacketDetailModel &) const = default;
};
