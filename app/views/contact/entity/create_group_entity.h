#pragma once

#include <QList>
#include <QString>
#include <QVariant>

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

    // A picker's answer: a list of picks, or the same as a list of maps in the wire form
    // ({"nickname", "user_uid"}). Anything else is no pick.
    static QList<CreateGroupEntity> listFromVariant(const QVariant &value)
    {
        if (value.metaType() == QMetaType::fromType<QList<CreateGroupEntity>>())
            return value.value<QList<CreateGroupEntity>>();
        QList<CreateGroupEntity> out;
        if (value.metaType() != QMetaType::fromType<QVariantList>())
            return out;
        for (const QVariant &item : value.toList()) {
            const QVariantMap map = item.toMap();
            out.append(CreateGroupEntity{map.value(QStringLiteral("nickname")).toString(),
                                         map.value(QStringLiteral("user_uid")).toString()});
        }
        return out;
    }
};
