#pragma once

#include <QString>

#include <optional>

#include "app/utils/json_util.h"

// A circle (topic) as the circle lists and the circle card message (type 19) carry it; the keys the chat
// reads. The whole object is kept for the circle page.
struct TopicEntity {
    std::optional<QString> id;
    std::optional<QString> img;
    std::optional<QString> name;
    std::optional<QString> description;
    Json raw = Json::object();

    // Texts, null or missing (absent); an id may be a number. Throws ChatJsonError.
    static TopicEntity fromJson(const Json &json);
};
