#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

// The pixel size of a post's media item; a post's "size" holds the JSON text of one.
struct ImgSize {
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;

    bool operator==(const ImgSize &) const = default;

    // None (with `error`) when a key holds something else than an integer or null.
    static std::optional<ImgSize> fromJson(const Json &json, QString *error = nullptr);
    // Both keys, null when absent.
    Json toJson() const;
    // The size of a readable local picture as it is shown: a camera's orientation tag turning it a quarter
    // swaps width and height. None for anything that is no readable picture.
    static std::optional<ImgSize> ofLocalPicture(const QString &path);
};
