#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

#include "app/dynamics/entity/dynamics_detail_entity.h"
#include "app/utils/json_util.h"

// One page of posts. A page with one unreadable post is unreadable as a whole, so a caller never shows
// half a page.
struct DynamicsListEntity {
    std::optional<std::int64_t> count;
    std::optional<double> pageNo;
    std::optional<double> pageSize;
    Json extend;
    // Absent when "lists" is absent or null; else every element read as a post, in order.
    std::optional<QList<DynamicsDetailEntity>> lists;

    bool operator==(const DynamicsListEntity &) const = default;

    static std::optional<DynamicsListEntity> fromJson(const Json &json, QString *error = nullptr);
    // "lists" only when present.
    Json toJson() const;
};
