#pragma once

#include <QAbstractListModel>
#include <QList>

#include "app/utils/json_util.h"

// The fan groups a person owns, one group record each, as the service sent them.
class FanGroupModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setGroups(QList<Json> groups);
    const QList<Json> &groups() const { return m_groups; }
    // The group of a row of this model, nullptr for any other index.
    const Json *groupAt(const QModelIndex &index) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<Json> m_groups;
};
