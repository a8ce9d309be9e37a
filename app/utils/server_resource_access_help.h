#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

// Addresses of user and group avatars, and the eviction of changed ones from the image cache.
class ServerResourceAccessHelp {
public:
    // The group's avatar address; it does not depend on the update time.
    static QString getGroupAvatar(const QString &groupId, const QString &updateTime = QString());
    static QCoro::Task<void> updateUserAvatarCache(QString uid);
    static QCoro::Task<void> updateGroupAvatarCache(QString groupId);
};
