/*
 * Holds the users of a list and tells views as little as possible about a change: a reset for a
 * new list, an insertion for a further page and a single row's change for a follow flip. Pointers
 * from userAt point into the list and must not be kept across any of these.
 */
#include "app/dynamics/widgets/follow_user_model.h"

#include <algorithm>

void FollowUserModel::setUsers(QList<UserInfoListDetailEntity> users)
{
    beginResetModel();
    m_users = std::move(users);
    endResetModel();
}

void FollowUserModel::syncUsers(const QList<UserInfoListDetailEntity> &users)
{
    const qsizetype present = m_users.size();
    // The size test comes first, as it keeps the comparison within `users`. With 20 rows present
    // and 30 arriving whose first 20 match, rows 20 to 29 are inserted; a list of equal or shorter
    // length resets.
    const bool appended =
        users.size() > present &&
        std::equal(m_users.cbegin(), m_users.cend(), users.cbegin(),
                   [](const UserInfoListDetailEntity &a, const UserInfoListDetailEntity &b) {
                       // A changed nickname or signature does not count as a difference, so
                       // matching rows keep their stored values.
                       return a.userId == b.userId && a.isSub == b.isSub;
                   });
    if (!appended) {
        setUsers(users);
        return;
    }
    beginInsertRows(QModelIndex(), int(present), int(users.size() - 1));
    m_users.append(users.mid(present));
    endInsertRows();
}

const UserInfoListDetailEntity *FollowUserModel::userAt(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this || index.row() >= m_users.size())
        return nullptr;
    return &m_users.at(index.row());
}

void FollowUserModel::flipFollow(int row)
{
    if (row < 0 || row >= m_users.size())
        return;
    QString &isSub = m_users[row].isSub;
    // Any value other than "1", an empty one too, becomes "1".
    isSub = isSub == QLatin1String("1") ? QStringLiteral("0") : QStringLiteral("1");
    emit dataChanged(index(row), index(row));
}

int FollowUserModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_users.size());
}

QVariant FollowUserModel::data(const QModelIndex &index, int role) const
{
    const UserInfoListDetailEntity *user = userAt(index);
    if (!user)
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return user->nickname;
    return {};
}
