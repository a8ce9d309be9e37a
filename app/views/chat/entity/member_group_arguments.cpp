/*
 * Writes the page arguments as JSON, the use as its number.
 */
#include "app/views/chat/entity/member_group_arguments.h"

Json MemberGroupArguments::toJson() const
{
    Json j = Json::object();
    j["useType"] = useType;
    j["gId"] = gId.toStdString();
    return j;
}
