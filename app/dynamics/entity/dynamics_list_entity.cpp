/*
 * Reads a page by handing the elements of its list to the post reader in turn, and writes it back
 * through the post writer. A post that fails raises a ChatJsonError, which the public reader turns
 * into an empty result.
 */
#include "app/dynamics/entity/dynamics_list_entity.h"

#include "app/dynamics/entity/notes_json.h"

namespace {

DynamicsListEntity notesReadPostPage(const Json &json)
{
    const Json &o = chat_json::requireObject(json, "a page of posts");
    DynamicsListEntity page;
    page.count = chat_json::integer(o, "count");
    page.pageNo = chat_json::number(o, "pageNo");
    page.pageSize = chat_json::number(o, "pageSize");
    page.extend = notes_json::any(o, "extend");
    const auto lists = o.find("lists");
    // No list is still a valid page. An empty array goes further and gives a list that is present
    // but has no posts.
    if (lists == o.end() || lists->is_null())
        return page;
    if (!lists->is_array())
        throw ChatJsonError(QStringLiteral("\"lists\" is not a list"));
    QList<DynamicsDetailEntity> posts;
    posts.reserve(qsizetype(lists->size()));
    for (const Json &element : *lists) {
        QString why;
        auto post = DynamicsDetailEntity::fromJson(element, &why);
        // The post reader reports failure by value, so it is thrown again here with its position.
        // The count of posts read so far is the zero-based index of the failing one: a bad third
        // element is named post 2.
        if (!post)
            throw ChatJsonError(QStringLiteral("post %1 of \"lists\": %2").arg(posts.size()).arg(why));
        posts.append(std::move(*post));
    }
    page.lists = std::move(posts);
    return page;
}

} // namespace

std::optional<DynamicsListEntity> DynamicsListEntity::fromJson(const Json &json, QString *error)
{
    return notes_json::tryRead([&] { return notesReadPostPage(json); }, error);
}

Json DynamicsListEntity::toJson() const
{
    Json j = Json::object();
    j["count"] = notes_json::orNull(count);
    j["pageNo"] = notes_json::orNull(pageNo);
    j["pageSize"] = notes_json::orNull(pageSize);
    j["extend"] = extend;
    if (lists) {
        Json out = Json::array();
        for (const DynamicsDetailEntity &post : *lists)
            out.push_back(post.toJson());
        j["lists"] = std::move(out);
    }
    return j;
}
