#include "app/views/meeting/call_entity.h"

namespace {

template <class T> Json orNull(const std::optional<T> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

} // namespace

Json CallEntity::toJson() const
{
    Json out = Json::object();
    out["mode"] = orNull(mode);
    out["fromUserId"] = orNull(fromUserId);
    out["fromUserName"] = orNull(fromUserName);
    out["toUserId"] = orNull(toUserId);
    out["toUserName"] = orNull(toUserName);
    out["gid"] = orNull(gid);
    out["chanId"] = orNull(chanId);
    out["type"] = orNull(type);
    out["time"] = orNull(time);
    return out;
}

QString CallEntity::toJsonText() const
{
    return json_util::dump(toJson());
}
