/*
 * Serves group records as a flat list that is replaced as a whole inside a model reset. Pointers
 * from groupAt point into the stored list, so they must not be kept across setGroups.
 */
#include "app/dynamics/widgets/fan_group_model.h"

void FanGroupModel::setGroups(QList<Json> groups)
{
    beginResetModel();
    m_groups = std::move(groups);
    endResetModel();
}

const Json *FanGroupModel::groupAt(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this || index.row() >= m_groups.size())
        return nullptr;
    return &m_groups.at(index.row());
}

int FanGroupModel::rowCount(const QModelIndex &parent) const
{
    // Rows exist under the invalid root index only.
    return parent.isValid() ? 0 : int(m_groups.size());
}

QVariant FanGroupModel::data(const QModelIndex &index, int role) const
{
    const Json *group = groupAt(index);
    if (!group)
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return json_util::text(*group, "g_name");
    return {};
}
