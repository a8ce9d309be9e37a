#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "app/utils/json_util.h"
#include "app/views/chat/entity/chat_json_read.h"
#include "app/views/voice_live/entity/room_json.h"

// The reading kinds of the live-room records: the strict chat reads, the room modules' list reads, and the
// one page shape {count, lists, pageNo, pageSize} of the live lists, the audience and the gift catalogue.
namespace live::live_json {

using voice_live::room_json::list;
using voice_live::room_json::listJson;
using voice_live::room_json::textFormJson;

// A page record: count, pageNo, pageSize and `lists` of T, absent when the key is missing or null.
template <class T> struct Page {
    std::optional<std::int64_t> count;
    std::optional<std::vector<T>> lists;
    std::optional<std::int64_t> pageNo;
    std::optional<std::int64_t> pageSize;
};

// Throws ChatJsonError for a value that is no object, a number of another kind or an element that does
// not read.
template <class P> P readPage(const Json &json, const char *what)
{
    using Item = typename decltype(P::lists)::value_type::value_type;
    const Json &o = chat_json::requireObject(json, what);
    P page;
    page.count = chat_json::integer(o, "count");
    page.lists = list<Item>(o, "lists");
    page.pageNo = chat_json::integer(o, "pageNo");
    page.pageSize = chat_json::integer(o, "pageSize");
    return page;
}

// count, lists (only when present), pageNo, pageSize.
template <class P> Json pageJson(const P &page)
{
    Json j = Json::object();
    j["count"] = chat_json::orNull(page.count);
    if (page.lists)
        j["lists"] = listJson(*page.lists);
    j["pageNo"] = chat_json::orNull(page.pageNo);
    j["pageSize"] = chat_json::orNull(page.pageSize);
    return j;
}

} // namespace live::live_json
