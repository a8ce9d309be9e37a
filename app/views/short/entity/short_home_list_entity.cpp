/*
 * Reads and writes one page of dramas or of episodes through a single pair of templates, so both
 * page types keep the same keys and rules. The public methods only choose the page type and the
 * label for a value that is not an object; the item type follows from the page's own list.
 */
#include "app/views/short/entity/short_home_list_entity.h"

#include "app/dynamics/entity/notes_json.h"
#include "app/views/chat/entity/chat_json_read.h"
#include "app/views/voice_live/entity/room_json.h"

namespace {

template <class P> P readShortPage(const Json &json, const char *what)
{
    using Item = typename decltype(P::lists)::value_type::value_type;
    // Unwraps the optional and then the vector: for ShortHomeListEntity, `lists` is an optional
    // vector of ShortHomeListDetailEntity, so Item is that detail type.
    const Json &o = chat_json::requireObject(json, what);
    P page;
    page.count = chat_json::integer(o, "count");
    page.pageNo = chat_json::integer(o, "pageNo");
    page.pageSize = chat_json::integer(o, "pageSize");
    page.extend = notes_json::any(o, "extend");
    page.lists = voice_live::room_json::list<Item>(o, "lists");
    return page;
}

template <class P> Json shortPageJson(const P &page)
{
    Json j = Json::object();
    j["count"] = chat_json::orNull(page.count);
    j["pageNo"] = chat_json::orNull(page.pageNo);
    j["pageSize"] = chat_json::orNull(page.pageSize);
    j["extend"] = page.extend;
    // An absent list leaves the key out, while absent counts above are written as null. A list
    // that is set but empty still writes its key.
    if (page.lists)
        j["lists"] = voice_live::room_json::listJson(*page.lists);
    return j;
}

} // namespace

ShortHomeListEntity ShortHomeListEntity::fromJson(const Json &json)
{
    return readShortPage<ShortHomeListEntity>(json, "drama page");
}

std::optional<ShortHomeListEntity> ShortHomeListEntity::fromJson(const Json &json, QString *error)
{
    return chat_json::tryRead<ShortHomeListEntity>(json, error);
}

Json ShortHomeListEntity::toJson() const
{
    return shortPageJson(*this);
}

ShortEpisodeListEntity ShortEpisodeListEntity::fromJson(const Json &json)
{
    return readShortPage<ShortEpisodeListEntity>(json, "episode page");
}

std::optional<ShortEpisodeListEntity> ShortEpisodeListEntity::fromJson(const Json &json, QString *error)
{
    return chat_json::tryRead<ShortEpisodeListEntity>(json, error);
}

Json ShortEpisodeListEntity::toJson() const
{
    return shortPageJson(*this);
}
