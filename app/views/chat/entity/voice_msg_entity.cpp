/*
 * Reads and writes a voice note body, its address as text and its duration as an integer; writing
 * sets both keys even when a value is absent.
 */
#include "app/views/chat/entity/voice_msg_entity.h"

#include "app/views/chat/entity/chat_json_read.h"

VoiceMsgEntity VoiceMsgEntity::fromJson(const Json &json)
{
    using namespace chat_json;
    const Json &o = requireObject(json, "voice body");
    VoiceMsgEntity e;
    e.voiceUrl = text(o, "voiceUrl");
    e.voiceDuration = integer(o, "voiceDuration");
    return e;
}

Json VoiceMsgEntity::toJson() const
{
    using chat_json::orNull;
    Json j = Json::object();
    j["voiceUrl"] = orNull(voiceUrl);
    j["voiceDuration"] = orNull(voiceDuration);
    return j;
}
