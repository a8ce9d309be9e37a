#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include "app/dynamics/entity/user_info_list_entity.h"

// The follows and fans of one person, as one follow list page shows them. Every page owns its own, so a
// page left below a newer one keeps showing its own person.
class FollowVm : public QObject {
    Q_OBJECT
public:
    enum Type { follows = 0, fans = 1 };
    static constexpr int kPageSize = 10;

    FollowVm(int type, QString userId, QObject *parent = nullptr);

    const QString &userId() const { return m_userId; }
    Type type() const { return m_type; }
    void setType(Type type) { m_type = type; }
    const QList<UserInfoListDetailEntity> &list(Type type) const { return m_lists[type]; }
    bool hasMore(Type type) const { return m_more[type]; }
    int page(Type type) const { return m_page[type]; }

    // refresh: both lists start over from page 1 (a reply still out for them is dropped). Then the next
    // page of the selected list, unless it has no more or its request still runs. A page shorter than
    // kPageSize (an empty one too) ends the paging.
    QCoro::Task<void> onRefresh(bool refresh);
    // A settled switch to `type`: a list that holds no rows yet starts over from its first page; one that
    // does is shown as it is.
    QCoro::Task<void> onTap(Type type);
    // Toggles following `userId`; on success every row of the selected list with that id flips and
    // RefreshThePageEvent goes out. Answers whether the service accepted it.
    QCoro::Task<bool> subscribeUser(QString userId);

signals:
    void listChanged(FollowVm::Type type);

private:
    QString m_userId;
    Type m_type;
    QList<UserInfoListDetailEntity> m_lists[2];
    int m_page[2] = {1, 1};
    bool m_more[2] = {true, true};
    bool m_loading[2] = {false, false};
    // Bumped by every refresh: a reply of an older generation belongs to lists no longer shown.
    quint64 m_generation = 0;
};
