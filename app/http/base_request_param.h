#pragma once

#include <QString>

#include <optional>

#include "app/utils/json_util.h"

// The common request headers. The once-map holds the values that stay the same between requests
// ("device_type", "uid", "satoken", "androidid", in that order); "request_time" is added per request.
// A null value means "no value": such a header is not sent.
class BaseRequestParam {
public:
    // Builds, stores and returns a new once-map with these values (none = no value).
    Json updateOnceBaseMap(const std::optional<QString> &uid, const std::optional<QString> &satoken);
    // The once-map; built with empty texts as uid and satoken when there is none yet.
    const Json &baseMap();
    // {"request_time": epoch milliseconds (integer)}.
    Json getEveryTimeBaseMap() const;
    // The entries of baseMap followed by those of getEveryTimeBaseMap.
    Json getRequestMap();

private:
    std::optional<Json> m_onceMap;
};
