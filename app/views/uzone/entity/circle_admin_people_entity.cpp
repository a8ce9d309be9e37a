/*
 * Converts one page of a circle's member list, with its paging numbers, between JSON and structs.
 * Reading is all or nothing: a field that the strict readers reject, or one unreadable member,
 * makes the whole page nullopt. Writing goes through two small helpers that keep the key of an
 * empty field, with null as its value.
 */
#include "app/views/uzone/entity/circle_admin_people_entity.h"

namespace circle_admin_people_entity {

// An empty optional still writes its key, so an unset isBan comes out as "isBan": null. This
// serves the integers and booleans.
template <class T> void put(Json &out, const char *key, const std::optional<T> &value)
{
    if (value)
        out[key] = *value;
    else
        out[key] = nullptr;
}

// Text has its own helper because a QString must first become UTF-8, the encoding of JSON text,
// which toStdString() gives.
void putText(Json &out, const char *key, const std::optional<QString> &value)
{
    if (value)
        out[key] = value->toStdString();
    else
        out[key] = nullptr;
}

} // namespace circle_admin_people_entity

using namespace circle_admin_people_entity;

std::optional<CircleAdminPeopleDetailEntity> CircleAdminPeopleDetailEntity::fromJson(const Json &json)
{
    if (!json.is_object())
        return std::nullopt;
    const auto userId = json_util::strictInteger(json, "userId");
    const auto nickname = json_util::strictText(json, "nickname");
    const auto place = json_util::strictInteger(json, "circlePlace");
    const auto avatar = json_util::strictText(json, "userAvatarFileName");
    const auto ban = json_util::strictInteger(json, "isBan");
    // The readers report an error apart from the value, so a field that is empty without an error
    // passes and stays unset.
    if (userId.error || nickname.error || place.error || avatar.error || ban.error)
        return std::nullopt;
    // The values are matched by position and must follow the order in which the struct declares
    // its fields. Three of them are integers, so a swap among those would still compile.
    return CircleAdminPeopleDetailEntity{userId.value, nickname.value, place.value, avatar.value, ban.value};
}

Json CircleAdminPeopleDetailEntity::toJson() const
{
    Json out = Json::object();
    put(out, "userId", userId);
    putText(out, "nickname", nickname);
    put(out, "circlePlace", circlePlace);
    putText(out, "userAvatarFileName", userAvatarFileName);
    put(out, "isBan", isBan);
    return out;
}

std::optional<QList<CircleAdminPeopleDetailEntity>> circleMembersFromJson(const Json &json)
{
    // An empty array gives an empty list, which is not the same as nullopt.
    if (!json.is_array())
        return std::nullopt;
    QList<CircleAdminPeopleDetailEntity> members;
    for (const Json &item : json) {
        std::optional<CircleAdminPeopleDetailEntity> member = CircleAdminPeopleDetailEntity::fromJson(item);
        // One bad entry drops the list: of three members with a broken second, none is returned.
        if (!member)
            return std::nullopt;
        members << std::move(*member);
    }
    return members;
}

std::optional<CircleAdminPeopleEntity> CircleAdminPeopleEntity::fromJson(const Json &json)
{
    if (!json.is_object())
        return std::nullopt;
    CircleAdminPeopleEntity page;
    // Collects errors from the readers below so that the fields can be read in one plain run; it
    // has to be tested before the page is returned. The "bad ||" in each reader keeps a later good
    // field from clearing an earlier error.
    bool bad = false;
    const auto integer = [&](const char *key, std::optional<std::int64_t> &field) {
        const auto read = json_util::strictInteger(json, key);
        bad = bad || read.error;
        field = read.value;
    };
    const auto boolean = [&](const char *key, std::optional<bool> &field) {
        const auto read = json_util::strictFlag(json, key);
        bad = bad || read.error;
        field = read.value;
    };
    integer("total", page.total);
    // A missing or null list is no error and stays unset; one that is present but unreadable fails
    // the page.
    if (const auto it = json.find("list"); it != json.end() && !it->is_null()) {
        page.list = circleMembersFromJson(*it);
        bad = bad || !page.list;
    }
    integer("pageNum", page.pageNum);
    integer("pageSize", page.pageSize);
    integer("size", page.size);
    integer("startRow", page.startRow);
    integer("endRow", page.endRow);
    integer("pages", page.pages);
    integer("prePage", page.prePage);
    integer("nextPage", page.nextPage);
    boolean("isFirstPage", page.isFirstPage);
    boolean("isLastPage", page.isLastPage);
    boolean("hasPreviousPage", page.hasPreviousPage);
    boolean("hasNextPage", page.hasNextPage);
    integer("navigatePages", page.navigatePages);
    // This field is a plain list, so a missing or null key leaves it empty. A single entry that is
    // not an integer fails the page: [1, 2, "3"] gives nullopt.
    if (const auto it = json.find("navigatepageNums"); it != json.end() && !it->is_null()) {
        if (!it->is_array())
            return std::nullopt;
        for (const Json &n : *it) {
            if (!n.is_number_integer())
                return std::nullopt;
            page.navigatepageNums << n.get<std::int64_t>();
        }
    }
    integer("navigateFirstPage", page.navigateFirstPage);
    integer("navigateLastPage", page.navigateLastPage);
    if (bad)
        return std::nullopt;
    return page;
}

Json CircleAdminPeopleEntity::toJson() const
{
    Json out = Json::object();
    put(out, "total", total);
    // An unset list writes no key, while an empty one writes [], so fromJson() can tell the two
    // apart.
    if (list) {
        Json items = Json::array();
        for (const CircleAdminPeopleDetailEntity &member : *list)
            items.push_back(member.toJson());
        out["list"] = std::move(items);
    }
    put(out, "pageNum", pageNum);
    put(out, "pageSize", pageSize);
    put(out, "size", size);
    put(out, "startRow", startRow);
    put(out, "endRow", endRow);
    put(out, "pages", pages);
    put(out, "prePage", prePage);
    put(out, "nextPage", nextPage);
    put(out, "isFirstPage", isFirstPage);
    put(out, "isLastPage", isLastPage);
    put(out, "hasPreviousPage", hasPreviousPage);
    put(out, "hasNextPage", hasNextPage);
    put(out, "navigatePages", navigatePages);
    // Written as an array even when empty, since this field has no unset state: a null read by
    // fromJson() comes out as [].
    Json nums = Json::array();
    for (std::int64_t n : navigatepageNums)
        nums.push_back(n);
    out["navigatepageNums"] = std::move(nums);
    put(out, "navigateFirstPage", navigateFirstPage);
    put(out, "navigateLastPage", navigateLastPage);
    return out;
}
