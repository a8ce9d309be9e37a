/*
 * Reads and writes the two addresses of a video body as plain texts, after checking for an object;
 * writing sets both keys even when an address is absent.
 */
#include "app/views/chat/entity/video_msg_entity.h"

#include "app/views/chat/entity/chat_json_read.h"

VideoMsgEntity VideoMsgEntity::fromJson(const Json &json)
{
    using namespace chat_json;
    const Json &o = requireObject(json, "video body");
    VideoMsgEntity e;
    e.videoUrl = text(o, "videoUrl");
    e.videoUrlCover = text(o, "videoUrlCover");
    return e;
}

Json VideoMsgEntity::toJson() const
{
    using chat_json::orNull;
    Json j = Json::object();
    j["videoUrl"] = orNull(videoUrl);
    j["videoUrlCover"] = orNull(videoUrlCover);
    return j;
}
