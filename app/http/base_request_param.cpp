/*
 * Keeps one map of lasting values and copies it for each request, adding a fresh time stamp.
 * updateOnceBaseMap replaces the stored map whole.
 */
#include "app/http/base_request_param.h"

#include <QDateTime>

namespace {
// None becomes a JSON null under its key, which differs from an empty text: only the null means
// the header is left out.
Json valueOf(const std::optional<QString> &v)
{
    return v ? Json(*v) : Json(nullptr);
}
} // namespace

Json BaseRequestParam::updateOnceBaseMap(const std::optional<QString> &uid,
                                         const std::optional<QString> &satoken)
{
    Json map = Json::object();
    // The service tells clients apart by this value; the desktop client answers as the mobile one does.
    map["device_type"] = "android";
    map["uid"] = valueOf(uid);
    map["satoken"] = valueOf(satoken);
    map["androidid"] = "";
    m_onceMap = map;
    return map;
}

const Json &BaseRequestParam::baseMap()
{
    // QString() makes a present but empty optional, so uid and satoken become "" and not null.
    if (!m_onceMap)
        updateOnceBaseMap(QString(), QString());
    return *m_onceMap;
}

Json BaseRequestParam::getEveryTimeBaseMap() const
{
    Json map = Json::object();
    map["request_time"] = QDateTime::currentMSecsSinceEpoch();
    return map;
}

Json BaseRequestParam::getRequestMap()
{
    // This must be a copy, or request_time would end up in the stored map.
    Json map = baseMap();
    const Json everyTime = getEveryTimeBaseMap();
    for (const auto &[key, value] : everyTime.items())
        map[key] = value;
    return map;
}
