/*
 * Converts a call record to and from JSON under the same nine keys. Writing keeps an empty field
 * as an explicit null, and reading takes null as empty, so a record survives the round trip with
 * its gaps intact. A key added to one direction must be added to the other.
 */
#include "app/views/meeting/call_entity.h"

#include "app/views/chat/entity/chat_json_read.h"

namespace {

template <class T> Json callFieldOrNull(const std::optional<T> &value)
{
    // An empty string is a value and stays "", distinct from the null of an unset field.
    return value ? Json(*value) : Json(nullptr);
}

} // namespace

Json CallEntity::toJson() const
{
    Json out = Json::object();
    out["mode"] = callFieldOrNull(mode);
    out["fromUserId"] = callFieldOrNull(fromUserId);
    out["fromUserName"] = callFieldOrNull(fromUserName);
    out["toUserId"] = callFieldOrNull(toUserId);
    out["toUserName"] = callFieldOrNull(toUserName);
    out["gid"] = callFieldOrNull(gid);
    out["chanId"] = callFieldOrNull(chanId);
    out["type"] = callFieldOrNull(type);
    out["time"] = callFieldOrNull(time);
    return out;
}

QString CallEntity::toJsonText() const
{
    return json_util::dump(toJson());
}

CallEntity CallEntity::fromJson(const Json &json)
{
    using namespace chat_json;
    // The shape is checked before any key is read, so a failure leaves no half-filled record
    // behind.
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
