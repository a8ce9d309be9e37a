#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "app/utils/json_util.h"

// One post of the notes service. Only what the profile's moments previews read so far.
struct DynamicsDetailEntity {
    // The post's media URLs in the service's order; absent when the post carries none.
    std::optional<QStringList> fileUrls;

    // Reads tolerantly: a missing or mistyped key is absent, an element of fileUrls that is no text reads
    // as "". Only a value that is no object fails (none, with `error` saying so).
    static std::optional<DynamicsDetailEntity> fromJson(const Json &json, QString *error = nullptr);
};
