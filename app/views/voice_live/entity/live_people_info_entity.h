#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

namespace voice_live {

// One person's profile as a meeting room shows it.
struct LivePeopleInfoEntity {
    std::optional<QString> nickname;
    QString userSex = QStringLiteral("null");
    QString userId = QStringLiteral("null");
    std::optional<QString> accountNumber;
    std::optional<QString> city;
    std::optional<QString> whatSUp; // the signature
    QString age = QStringLiteral("null");
    QString isFollower = QStringLiteral("null");

    // Throws ChatJsonError for a value that is no object or a key of another kind than its own.
    static LivePeopleInfoEntity fromJson(const Json &json);
    static std::optional<LivePeopleInfoEntity> fromJson(const Json &json, QString *error);
    Json toJson() const;
};

} // namespace voice_live
