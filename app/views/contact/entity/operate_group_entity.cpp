/*
 * Writes a person as request JSON, with nickName under the key "userName", and as one line of
 * readable text.
 */
#include "app/views/contact/entity/operate_group_entity.h"

Json OperateGroupEntity::toJson() const
{
    Json j = Json::object();
    j["userName"] = nickName;
    j["userId"] = userId;
    return j;
}

QString OperateGroupEntity::toString() const
{
    return QStringLiteral("OperateGroupEntity{nickName: ") + nickName + QStringLiteral(", userId: ") +
           userId + QLatin1Char('}');
}
