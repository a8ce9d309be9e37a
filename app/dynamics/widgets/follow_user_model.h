#pragma once

#include <QAbstractListModel>
#include <QList>

#include "app/dynamics/entity/user_info_list_entity.h"

// The users of a follow list or of its search page, one row each.
class FollowUserModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setUsers(QList<UserInfoListDetailEntity> users);
    // Takes `users` as the rows: when they only add rows after the present ones (a page loaded), those are
    // inserted and the rest stays; any other change replaces all rows.
    void syncUsers(const QList<UserInfoListDetailEntity> &users);
    const QList<UserInfoListDetailEntity> &users() const { return m_users; }
    // The user of a row of this model, nullptr for any other index.
    const UserInfoListDetailEntity *userAt(const QModelIndex &index) const;
    // Followed becomes not followed and back ("1" / "0").
    void flipFollow(int row);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<UserInfoListDetailEntity> m_users;
};
