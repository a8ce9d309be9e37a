#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

#include "app/utils/json_util.h"

// One person chosen in a user picker: the name as the picker listed it (a friend's remark when one is set)
// and the user id.
struct SelectUserReturnEntity {
    QString nickname;
    QString userId;

    // nickname, userId, in this order.
    Json toJson() const
    {
        Json j = Json::object();
        j["nickname"] = nickname;
        j["userId"] = userId;
        return j;
    }
    QString toString() const
    {
        return QStringLiteral("SelectUserReturnEntity{nickname: ") + nickname + QStringLiteral(", userId: ") +
               userId + QLatin1Char('}');
    }
    bool operator==(const SelectUserReturnEntity &) const = default;
};

// A user picker closes with a QList of these as its page result.
Q_DECLARE_METATYPE(SelectUserReturnEntity)
