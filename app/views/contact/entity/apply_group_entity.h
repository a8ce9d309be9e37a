#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

// One pending invitation request of a group that needs approval.
struct ApplyGroupEntity {
    using Text = std::optional<QString>;

    std::optional<std::int64_t> id;
    Text groupId;
    QString userUid = QStringLiteral("null");   // the inviter; the text form of whatever came
    QString beUserUid = QStringLiteral("null"); // the invitee
    Text beNickname;
    Text nickname; // the inviter's
    Json avatar;   // the invitee's, kept as it came
    QString beTimestamp = QStringLiteral("null");
    Text beDesc; // the inviter's reason
    // The service's state of the request; sent back as "srcFrom" when it is approved.
    std::optional<std::int64_t> status;

    // Throws ChatJsonError when the value is not an object or a key holds another kind of value.
    static ApplyGroupEntity read(const Json &json);
    static std::optional<ApplyGroupEntity> fromJson(const Json &json, QString *error = nullptr);
    Json toJson() const;

    bool operator==(const ApplyGroupEntity &) const = default;
};
