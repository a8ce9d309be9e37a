/*
 * Converts the envelope of a live room's data message between JSON and a struct. The overload with
 * an error string goes through chat_json::tryRead instead of letting the caller face the
 * exception, and writing puts out the same four keys whether or not a field is set.
 */
#include "app/views/live/entity/live_msg_body_root.h"

#include "app/views/live/entity/live_json.h"

namespace live {

using chat_json::orNull;
using chat_json::text;

LiveMsgBodyRoot LiveMsgBodyRoot::fromJson(const Json &json)
{
    const Json &o = chat_json::requireObject(json, "live room message");
    LiveMsgBodyRoot r;
    r.msgType = chat_json::integer(o, "msgType");
    r.content = text(o, "content");
    r.userId = text(o, "userId");
    r.nickName = text(o, "nickName");
    return r;
}

std::optional<LiveMsgBodyRoot> LiveMsgBodyRoot::fromJson(const Json &json, QString *error)
{
    return chat_json::tryRead<LiveMsgBodyRoot>(json, error);
}

Json LiveMsgBodyRoot::toJson() const
{
    return Json{{"msgType", orNull(msgType)},
                {"content", orNull(content)},
                {"userId", orNull(userId)},
                {"nickName", orNull(nickName)}};
}

} // namespace live
