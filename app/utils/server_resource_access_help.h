#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

// Tells the group avatar views that a group's picture was replaced; they load it afresh.
class GroupAvatarChanges : public QObject {
    Q_OBJECT
public:
    static GroupAvatarChanges &instance();

signals:
    void changed(const QString &groupId);

private:
    GroupAvatarChanges() = default;
};

// Addresses of user and group avatars, and the eviction of changed ones from the image cache.
class ServerResourceAccessHelp {
public:
    // The group's avatar address; it does not depend on the update time, so a new picture reaches the
    // screen only through updateGroupAvatarCache.
    static QString getGroupAvatar(const QString &groupId, const QString &updateTime = QString());
    static QCoro::Task<void> updateUserAvatarCache(QString uid);
    // Drops the group's picture from the image cache (memory and disk) and then announces the change
    // (GroupAvatarChanges), so every view of the group fetches the new one. A non-empty `stamp` becomes the
    // group's known stamp, so views that learn the same stamp later do not evict again.
    static QCoro::Task<void> updateGroupAvatarCache(QString groupId, QString stamp = QString());
    // Whether `stamp` replaces a different known stamp of the group (then it becomes the known one). The
    // first stamp seen for a group is only remembered: the cached picture may well be its picture. Empty
    // stamps and ids are never news.
    static bool isNewGroupAvatarStamp(const QString &groupId, const QString &stamp);
    // Makes `stamp` the group's known stamp only when none is known yet (a view built with a possibly
    // older stamp than another view's must not count as a change).
    static void rememberGroupAvatarStamp(const QString &groupId, const QString &stamp);
};
