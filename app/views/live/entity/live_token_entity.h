#pragma once

#include <QString>

#include "app/utils/json_util.h"

// The access token of a media room, as the token request answers it.
struct LiveTokenEntity {
    QString token;

    Json toJson() const;
    // The reply data's "token" text; empty when the data is no object or holds no text there.
    static LiveTokenEntity fromJson(const Json &data);
};
