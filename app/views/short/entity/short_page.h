#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/utils/json_util.h"

// One page of a short-drama list: {count, pageNo, pageSize, extend, lists}.
template <class T> struct ShortPage {
    std::optional<std::int64_t> count;
    std::optional<std::int64_t> pageNo;
    std::optional<std::int64_t> pageSize;
    Json extend;                         // kept as sent
    std::optional<std::vector<T>> lists; // absent when the key is missing or null

    friend bool operator==(const ShortPage &, const ShortPage &) = default;
};
