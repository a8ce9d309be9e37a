#include "app/dynamics/entity/img_size.h"

#include "app/dynamics/entity/notes_json.h"

std::optional<ImgSize> ImgSize::fromJson(const Json &json, QString *error)
{
    return notes_json::tryRead(
        [&] {
            const Json &o = chat_json::requireObject(json, "a media size");
            return ImgSize{chat_json::integer(o, "width"), chat_json::integer(o, "height")};
        },
        error);
}

Json ImgSize::toJson() const
{
    Json j = Json::object();
    j["width"] = notes_json::orNull(width);
    j["height"] = notes_json::orNull(height);
    return j;
}
