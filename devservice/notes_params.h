#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"
#include "devservice/dev_service.h"

// The parameter readers and reply builders of the notes service's routes.
namespace notes_params {

// A parameter as text whether it came as a number or a text; "" for absent or null.
inline QString notesParam(const Json &params, const char *key)
{
    const QString text = json_util::idText(params, key);
    return text == QLatin1String("null") ? QString() : text;
}

// An integer parameter given as a number or as its text; none when absent or not an integer.
inline std::optional<std::int64_t> notesInteger(const Json &params, const char *key)
{
    bool ok = false;
    const qlonglong value = notesParam(params, key).toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(value) : std::nullopt;
}

inline DevService::Reply notesOk(const Json &data)
{
    return DevService::plainReply(10000, data, QString());
}

inline DevService::Reply notesRefused(std::int64_t status, const QString &message)
{
    return DevService::plainReply(status, nullptr, message);
}

// The stored total when it is an integer, plus the users who toggled it on.
inline std::int64_t notesTotal(const Json &record, const char *key, qsizetype toggles)
{
    const auto it = record.find(key);
    const std::int64_t base = it != record.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
    return base + toggles;
}

} // namespace notes_params
