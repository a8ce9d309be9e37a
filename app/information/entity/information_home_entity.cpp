/*
 * Converts one article between JSON and the struct. Reading checks the typed keys first and stops
 * at the first wrong one, so a caller gets a whole article or none; the other keys are copied
 * without a look at their kind. Writing puts the same keys back in a fixed order.
 */
#include "app/information/entity/information_home_entity.h"

namespace {

// A missing key and an explicit null both come back as null, so the two cannot be told apart
// later.
Json informationKept(const Json &json, const char *key)
{
    const auto it = json.find(key);
    return it == json.end() ? Json(nullptr) : *it;
}

template <class T> Json informationOptional(const std::optional<T> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

} // namespace

std::optional<InformationHomeEntity> InformationHomeEntity::fromJson(const Json &json, QString *error)
{
    auto fail = [error](const QString &why) -> std::optional<InformationHomeEntity> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (!json.is_object())
        return fail(QStringLiteral("an article is a JSON object"));
    InformationHomeEntity article;
    const auto id = json_util::strictInteger(json, "id");
    if (!id.ok())
        return fail(QStringLiteral("\"id\" is not an integer"));
    article.id = id.value;
    // Each pair ties a key to the field it fills. A title sent as the number 5 ends the read with
    // "title" named in the error, and cover and createTime are not looked at.
    for (auto [key, field] : {std::pair{"title", &article.title}, std::pair{"cover", &article.cover},
                              std::pair{"createTime", &article.createTime}}) {
        const auto text = json_util::strictText(json, key);
        if (!text.ok())
            return fail(QStringLiteral("\"%1\" is not a text").arg(QLatin1String(key)));
        *field = text.value;
    }
    article.cid = informationKept(json, "cid");
    article.author = informationKept(json, "author");
    article.visit = informationKept(json, "visit");
    article.sort = informationKept(json, "sort");
    article.status = informationKept(json, "status");
    article.isHot = informationKept(json, "isHot");
    article.isBanner = informationKept(json, "isBanner");
    article.synopsis = informationKept(json, "synopsis");
    return article;
}

Json InformationHomeEntity::toJson() const
{
    // An article read from an object with only "id" is written with all twelve keys, eleven of
    // them null.
    Json out = Json::object();
    out["id"] = informationOptional(id);
    out["cid"] = cid;
    out["title"] = informationOptional(title);
    out["author"] = author;
    out["cover"] = informationOptional(cover);
    out["visit"] = visit;
    out["sort"] = sort;
    out["status"] = status;
    out["isHot"] = isHot;
    out["isBanner"] = isBanner;
    out["createTime"] = informationOptional(createTime);
    out["synopsis"] = synopsis;
    return out;
}
