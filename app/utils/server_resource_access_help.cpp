#include "app/utils/server_resource_access_help.h"

#include "app/app_init_config.h"
#include "app/components/image_cache.h"

QString ServerResourceAccessHelp::getGroupAvatar(const QString &groupId, const QString &)
{
    return AppInitConfig::groupUrl(groupId);
}

QCoro::Task<void> ServerResourceAccessHelp::updateUserAvatarCache(QString uid)
{
    // Named first: temporaries inside a co_await expression are mishandled by the compiler.
    const QString url = AppInitConfig::avatarUrl(uid);
    co_await ImageCache::instance().evict(url);
}

QCoro::Task<void> ServerResourceAccessHelp::updateGroupAvatarCache(QString groupId)
{
    const QString url = AppInitConfig::groupUrl(groupId);
    co_await ImageCache::instance().evict(url);
}
