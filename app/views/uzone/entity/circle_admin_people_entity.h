#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

// One member of a circle as its managers see it: role (0 a member, 1 the leader, 2 a sub-leader) and ban
// (0 free, any other value banned).
struct CircleAdminPeopleDetailEntity {
    std::optional<std::int64_t> userId;
    std::optional<QString> nickname;
    std::optional<std::int64_t> circlePlace;
    std::optional<QString> userAvatarFileName;
    std::optional<std::int64_t> isBan;

    bool banned() const { return isBan.value_or(0) != 0; }

    // None when a present field has another kind than its own (integers only from JSON integers, texts only
    // from JSON strings) or the record is no object; null and missing fields stay empty.
    static std::optional<CircleAdminPeopleDetailEntity> fromJson(const Json &json);
    Json toJson() const;
};

// One page of a circle's members as the service pages them. Every field is optional; the screens read
// `total` and `list` only.
struct CircleAdminPeopleEntity {
    std::optional<std::int64_t> total;
    std::optional<QList<CircleAdminPeopleDetailEntity>> list;
    std::optional<std::int64_t> pageNum;
    std::optional<std::int64_t> pageSize;
    std::optional<std::int64_t> size;
    std::optional<std::int64_t> startRow;
    std::optional<std::int64_t> endRow;
    std::optional<std::int64_t> pages;
    std::optional<std::int64_t> prePage;
    std::optional<std::int64_t> nextPage;
    std::optional<bool> isFirstPage;
    std::optional<bool> isLastPage;
    std::optional<bool> hasPreviousPage;
    std::optional<bool> hasNextPage;
    std::optional<std::int64_t> navigatePages;
    QList<std::int64_t> navigatepageNums;
    std::optional<std::int64_t> navigateFirstPage;
    std::optional<std::int64_t> navigateLastPage;

    // How many members the page holds (none without a list).
    int entries() const { return list ? int(list->size()) : 0; }

    // None when the record is no object or any present field (a member included) has another kind than its
    // own: integers only from JSON integers, booleans only from JSON booleans. A null or missing "list"
    // leaves no list; a missing "navigatepageNums" an empty one.
    static std::optional<CircleAdminPeopleEntity> fromJson(const Json &json);
    // The keys in the service's order; "list" only when there is one.
    Json toJson() const;
};

// Reads the members of a JSON array (the sub-leader list); none when it is no array or a member is
// unreadable.
std::optional<QList<CircleAdminPeopleDetailEntity>> circleMembersFromJson(const Json &json);
