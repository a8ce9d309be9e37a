#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

namespace devservice_json {

// A request parameter that is an integer: parameters come as JSON values from bodies and as texts from
// query strings, so a number or decimal text; none when absent, null or anything else.
inline std::optional<std::int64_t> integerParam(const Json &params, const char *key)
{
    if (!params.is_object() || !params.contains(key))
        return std::nullopt;
    const Json &v = params[key];
    if (v.is_number_integer())
        return v.get<std::int64_t>();
    if (v.is_string()) {
        bool ok = false;
        const qlonglong n = QString::fromStdString(v.get<std::string>()).trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

} // namespace devservice_json
