#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

// One hot article of the mall front. "id" is an integer and "title", "cover" and "createTime" texts; the
// other keys are carried as they were sent (null when absent) and written back unchanged.
struct InformationHomeEntity {
    std::optional<std::int64_t> id;
    Json cid;
    std::optional<QString> title;
    Json author;
    std::optional<QString> cover;
    Json visit;
    Json sort;
    Json status;
    Json isHot;
    Json isBanner;
    std::optional<QString> createTime;
    Json synopsis;

    // None (with `error`) for a value that is no object or a typed key of another kind.
    static std::optional<InformationHomeEntity> fromJson(const Json &json, QString *error = nullptr);
    // Every key in the order above; absent values as null.
    Json toJson() const;

    bool operator==(const InformationHomeEntity &) const = default;
};
