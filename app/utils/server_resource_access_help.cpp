#include "app/utils/server_resource_access_help.h"

#include "app/app_init_config.h"
#include "app/components/image_cache.h"

QString ServerResourceAccessHelp::getGroupAvatar(const QString &groupId, const QString &)
{
    return AppInitConfig::groupUrl(groupId);
}

QCoro::Task<void> ServerResourceAccessHelp::updateUserAvatarCache(QString uid)
{
    co_await ImageCache::instance().evict(AppInitConfig::avatarUrl(uid));
}

QCoro::Task<void> ServerResourceAccessHelp::updateGroupAvatarCache(QString groupId)
{
    co_await ImageCache::instance().evict(AppInitConfig::groupUrl(groupId));
}
