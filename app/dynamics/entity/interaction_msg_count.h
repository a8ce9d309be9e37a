#pragma once

#include <QString>

#include <optional>

#include "app/utils/json_util.h"

// The unread interaction notices: comments, points and likes.
struct InteractionMsgCount {
    int comment = 0;
    int point = 0;
    int likes = 0;

    int total() const { return comment + point + likes; }

    // The three keys with their numbers.
    Json toJson() const;

    // The three keys are decimal texts (integers are taken too); a missing or null key, and a value that
    // is no whole number, count as 0. None only when `json` is no object.
    static std::optional<InteractionMsgCount> fromJson(const Json &json, QString *error = nullptr);
};
