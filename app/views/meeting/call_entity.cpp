#include "app/views/meeting/call_entity.h"

#include "app/views/chat/entity/chat_json_read.h"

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

CallEntity CallEntity::fromJson(const Json &json)
{
    using namespace chat_json;
    const Json &o = requireObject(json, "call");
    CallEntity call;
    call.mode = integer(o, "mode");
    call.fromUserId = text(o, "fromUserId");
    call.fromUserName = text(o, "fromUserName");
    call.toUserId = text(o, "toUserId");
    call.toUserName = text(o, "toUserName");
    call.gid = text(o, "gid");
    call.chanId = text(o, "chanId");
    call.type = integer(o, "type");
    call.time = text(o, "time");
    return call;
}
