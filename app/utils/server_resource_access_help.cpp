#include "app/utils/server_resource_access_help.h"

#include "app/app_init_config.h"
#include "app/components/image_cache.h"

QString ServerResourceAccessHelp::getGroupAvatar(const QString &groupId, const QString &)
{
    return AppInitConfig::groupUrl(groupId);
}

QCoro::Task<void> ServerResourceAccessHelp::updateUserAvatarCache(QString uid)
{
    const QString url = AppInitConfig::avatarUrl(uid); // docs/coroutines.md
    co_await ImageCache::instance().evict(url);
}

QCoro::Task<void> ServerResourceAccessHelp::updateGroupAvatarCache(QString groupId)
{
    const QString url = AppInitConfig::groupUrl(groupId); // docs/coroutines.md
    co_await ImageCache::instance().evict(url);
}
