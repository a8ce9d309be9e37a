/*
 * Converts a media size to and from JSON and measures local pictures through QImageReader, without
 * decoding their pixels.
 */
#include "app/dynamics/entity/img_size.h"

#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>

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

std::optional<ImgSize> ImgSize::ofLocalPicture(const QString &path)
{
    const QFileInfo file(path);
    if (!file.isFile() || !file.isReadable())
        return std::nullopt;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (!size.isValid())
        return std::nullopt;
    // The reader's size is the stored one, as auto-transform applies only to decoded images. The
    // 270-degree value contains the 90-degree bit, so both turns match: a stored 4000x3000 comes
    // out as 3000x4000.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    return ImgSize{size.width(), size.height()};
}
