#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

// The service's client-update hint that comes with every login reply. The desktop reads it and does not
// act on it.
class UpdateInfo {
public:
    std::optional<std::int64_t> latestClientApkFileSize;
    std::optional<QString> latestClientApkVersionCode;
    std::optional<bool> needUpdate;

    // Each value must have its key's kind (or be null/missing); otherwise none, with `error` naming the key.
    static std::optional<UpdateInfo> fromJson(const Json &json, QString *error = nullptr);
    // The three keys in the service's order, absent values as null.
    Json toJson() const;

    bool operator==(const UpdateInfo &other) const = default;
};
