#pragma once

#include <QString>

#include "app/utils/json_util.h"

// A person named in an admin or mute request.
struct OperateGroupEntity {
    QString nickName; // "userName" on the wire
    QString userId;

    Json toJson() const;
    QString toString() const;
    bool operator==(const OperateGroupEntity &) const = default;
};
