/*
 * Builds avatar addresses, evicts replaced pictures from the image cache and remembers the last
 * stamp seen for each group. A group update records its stamp, then evicts, and signals last, so
 * views react only once the evictions are done. The stamps live in one map for the whole process,
 * shared by the update and both stamp functions.
 */
#include "app/utils/server_resource_access_help.h"

#include <QHash>

#include "app/app_init_config.h"
#include "app/components/image_cache.h"
#include "app/utils/image_cdn_url.h"
#include "engine/process_state.h"

namespace {

// The group avatar stamps seen in this process, by group id.
QHash<QString, QString> &knownStamps()
{
    static QHash<QString, QString> stamps;
    return stamps;
}

PROCESS_STATE_RESET("ServerResourceAccessHelp", [] { knownStamps().clear(); });

} // namespace

GroupAvatarChanges &GroupAvatarChanges::instance()
{
    static GroupAvatarChanges changes;
    return changes;
}

QString ServerResourceAccessHelp::getGroupAvatar(const QString &groupId, const QString &)
{
    return AppInitConfig::groupUrl(groupId);
}

QCoro::Task<void> ServerResourceAccessHelp::updateUserAvatarCache(QString uid)
{
    const QString url = AppInitConfig::avatarUrl(uid); // docs/coroutines.md
    co_await ImageCache::instance().evict(url);
}

QCoro::Task<void> ServerResourceAccessHelp::updateGroupAvatarCache(QString groupId, QString stamp)
{
    // Recorded before the first suspension, so a view that learns the same stamp during the
    // evictions does not take it for news.
    if (!groupId.isEmpty() && !stamp.isEmpty())
        knownStamps().insert(groupId, stamp);
    const QString url = getGroupAvatar(groupId);
    // Views fetch the address as the image host resolves it; drop both forms when they differ.
    const QString resolved = ImageCdnUrl::resolve(url);
    auto evictUrl = ImageCache::instance().evict(url); // docs/coroutines.md
    co_await std::move(evictUrl);
    if (resolved != url) {
        auto evictResolved = ImageCache::instance().evict(resolved);
        co_await std::move(evictResolved);
    }
    emit GroupAvatarChanges::instance().changed(groupId);
}

bool ServerResourceAccessHelp::isNewGroupAvatarStamp(const QString &groupId, const QString &stamp)
{
    if (groupId.isEmpty() || stamp.isEmpty())
        return false;
    // For a group not seen before, the stamps "5", "5", "7" give false, false, true. Only equality
    // is tested, so going back to "5" would count as new again.
    auto it = knownStamps().find(groupId);
    if (it == knownStamps().end()) {
        knownStamps().insert(groupId, stamp);
        return false;
    }
    if (*it == stamp)
        return false;
    *it = stamp;
    return true;
}

void ServerResourceAccessHelp::rememberGroupAvatarStamp(const QString &groupId, const QString &stamp)
{
    if (!groupId.isEmpty() && !stamp.isEmpty() && !knownStamps().contains(groupId))
        knownStamps().insert(groupId, stamp);
}
