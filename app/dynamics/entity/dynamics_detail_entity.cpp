#include "app/dynamics/entity/dynamics_detail_entity.h"

std::optional<DynamicsDetailEntity> DynamicsDetailEntity::fromJson(const Json &json, QString *error)
{
    if (!json.is_object()) {
        if (error)
            *error = QStringLiteral("a post is not a JSON object");
        return std::nullopt;
    }
    DynamicsDetailEntity post;
    const auto urls = json.find("fileUrls");
    if (urls != json.end() && urls->is_array()) {
        QStringList list;
        for (const Json &url : *urls)
            list << (url.is_string() ? QString::fromStdString(url.get<std::string>()) : QString());
        post.fileUrls = list;
    }
    return post;
}
