#pragma once

#include <QString>

#include <optional>

#include "app/utils/json_util.h"

namespace live {

// One admin of a live room.
struct AdminEntity {
    std::optional<QString> nickName;
    QString userId = QStringLiteral("null");

    // Throws ChatJsonError for a value that is no object or a nickname that is no text.
    static AdminEntity fromJson(const Json &json);
    static std::optional<AdminEntity> fromJson(const Json &json, QString *error);
    Json toJson() const;
};

} // namespace live
