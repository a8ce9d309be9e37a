#pragma once

#include <QString>

#include "app/utils/json_util.h"

// A person picked for a group action: a new group's member, an invitee, a removed member, a mention pick.
// The pick of everybody in a mention is {"所有人", "-1"}.
struct CreateGroupEntity {
    QString nickname;
    QString userId; // "user_uid" on the wire

    Json toJson() const
    {
        Json j = Json::object();
        j["nickname"] = nickname;
        j["user_uid"] = userId;
        return j;
    }
    QString toString() const
    {
        return QStringLiteral("CreateGroupEntity{nickname: ") + nickname + QStringLiteral(", userId: ") +
               userId + QLatin1Char('}');
    }
    bool operator==(const CreateGroupEntity &) const = default;
};
