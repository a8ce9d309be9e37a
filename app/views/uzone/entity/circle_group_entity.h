#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

// One group chat linked to a circle, as the signed-in user sees it.
struct CircleGroupEntity {
    std::optional<QString> groupId;
    std::optional<QString> desc;
    std::optional<std::int64_t> gmemberCount;
    std::optional<QString> gname;
    std::optional<std::int64_t> isGroupMember; // 1 a member, 0 not
    // "1" when joining waits for the owner's approval: the text form of whatever the service sent, "null"
    // when it sent nothing.
    QString groupingVerification = QStringLiteral("null");

    // None when the record is no object or a present field has another kind than its own (texts only from
    // JSON strings, integers only from JSON integers).
    static std::optional<CircleGroupEntity> fromJson(const Json &json);
    // None when `json` is no array or one of its groups is unreadable.
    static std::optional<QList<CircleGroupEntity>> listFromJson(const Json &json);
    Json toJson() const;
};
