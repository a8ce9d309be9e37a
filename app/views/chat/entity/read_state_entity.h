#pragma once

#include <QString>

#include <optional>

#include "app/utils/json_util.h"

// The body of a read receipt; only ever written.
class ReadStateEntity {
public:
    std::optional<QString> groupId;
    std::optional<QString> fromUid;
    std::optional<QString> toUid;

    Json toJson() const;
};
