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

    // The three keys are decimal texts (integers are taken too); a missing or null key counts as 0. Any
    // other value, a text that is no integer included, makes the record unreadable (none, `error` says
    // which key).
    static std::optional<InteractionMsgCount> fromJson(const Json &json, QString *error = nullptr);
};
