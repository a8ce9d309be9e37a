/*
 * Reads and writes the body of a revoke notice, which names the revoker, the revoked message and
 * the chat. The fields are optional, and writing sets a key for each of them, present or not. The
 * key order in toJson is the wire order, so a new key must not be slipped in at random.
 */
#include "app/views/chat/entity/revoke_msg_entity.h"

#include "app/views/chat/entity/chat_json_read.h"

RevokeMsgEntity RevokeMsgEntity::fromJson(const Json &json)
{
    using namespace chat_json;
    const Json &o = requireObject(json, "revoke body");
    RevokeMsgEntity e;
    e.identity = integer(o, "identity");
    e.operatorUserId = text(o, "operatorUserId");
    e.operatorName = text(o, "operatorName");
    e.operatorMsgType = integer(o, "operatorMsgType");
    e.operatorContent = text(o, "operatorContent");
    e.operatorMsgSendUserId = text(o, "operatorMsgSendUserId");
    e.operatorMsgSendName = text(o, "operatorMsgSendName");
    e.operatorFp = text(o, "operatorFp");
    e.chatType = integer(o, "chatType");
    e.gId = text(o, "gId");
    // The comparison yields a plain bool, so after reading this field is set even when the key was
    // missing; it is empty only on an entity that was not read from JSON.
    e.systemRevoke = textForm(o, "systemRevoke") == QLatin1String("true");
    e.reason = text(o, "reason");
    return e;
}

Json RevokeMsgEntity::toJson() const
{
    using chat_json::orNull;
    Json j = Json::object();
    j["identity"] = orNull(identity);
    j["operatorUserId"] = orNull(operatorUserId);
    j["operatorName"] = orNull(operatorName);
    j["operatorMsgType"] = orNull(operatorMsgType);
    j["operatorContent"] = orNull(operatorContent);
    j["operatorMsgSendUserId"] = orNull(operatorMsgSendUserId);
    j["operatorMsgSendName"] = orNull(operatorMsgSendName);
    j["operatorFp"] = orNull(operatorFp);
    j["chatType"] = orNull(chatType);
    j["gId"] = orNull(gId);
    j["systemRevoke"] = orNull(systemRevoke);
    j["reason"] = orNull(reason);
    return j;
}
