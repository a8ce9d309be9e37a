/*
 * Declares the data of a system notice body and its conversion from and to JSON; a default-made
 * entity has every field absent.
 */
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

// The body of a system notice (type 15).
class SystemNoticeMsgEntity {
public:
    std::optional<std::int64_t> id;
    std::optional<QString> title;
    std::optional<QString> introduce;
    // An integer, unlike createTime, which is read and written as text.
    std::optional<std::int64_t> time;
    std::optional<QString> content;
    std::optional<QString> url;
    std::optional<QString> createTime;

    static SystemNoticeMsgEntity fromJson(const Json &json); // throws ChatJsonError
    Json toJson() const;
};
