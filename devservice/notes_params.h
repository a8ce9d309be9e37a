#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>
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

// What the notes and circle routes answer for a page past devservice_page's bounds.
inline DevService::Reply notesBadPage()
{
    return notesRefused(10001, QStringLiteral("参数错误"));
}

// The stored total when it is an integer, plus the users who toggled it on.
inline std::int64_t notesTotal(const Json &record, const char *key, qsizetype toggles)
{
    const auto it = record.find(key);
    const std::int64_t base = it != record.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
    return base + toggles;
}

// Deletes comment `id` from whichever list of `comments` holds it (a top-level comment takes its replies with
// it) when `uid` wrote it or `ownsList(key of that list)` says `uid` owns what the list is under; refused
// otherwise, and when no list holds it.
template <class Key>
DevService::Reply notesRemoveComment(QHash<Key, QList<Json>> &comments, std::int64_t id, const QString &uid,
                                     const std::function<bool(const Key &)> &ownsList)
{
    const auto idOf = [](const Json &c) { return notesInteger(c, "id").value_or(0); };
    const auto parentOf = [](const Json &c) { return notesInteger(c, "parentId").value_or(0); };
    for (auto it = comments.begin(); it != comments.end(); ++it) {
        QList<Json> &all = it.value();
        const auto found = std::find_if(all.begin(), all.end(), [&](const Json &c) { return idOf(c) == id; });
        if (found == all.end())
            continue;
        if (json_util::idText(*found, "userId") != uid && !ownsList(it.key()))
            return notesRefused(10001, QStringLiteral("只能删除自己的评论"));
        const bool topLevel = parentOf(*found) == 0;
        all.removeIf([&](const Json &c) { return idOf(c) == id || (topLevel && parentOf(c) == id); });
        return notesOk(nullptr);
    }
    return notesRefused(10001, QStringLiteral("评论不存在"));
}

} // namespace notes_params
