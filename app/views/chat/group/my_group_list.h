#pragma once

#include <QAbstractListModel>

#include "app/components/list/row_delegate.h"

struct GroupInfoEntity;

// The rows of MyGroup: GroupVm's groupList, reset whenever GroupVm notifies.
class MyGroupListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit MyGroupListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // The record of a row, null outside the list.
    static const GroupInfoEntity *recordAt(const QModelIndex &index);
};

// A group row: round avatar 55, the name cut to 8 characters, the member count in grey, and the owner mark
// when the user owns the group. Regions: "avatar", "name", "count", "owner", and with rights marked
// "noRight" (the tag of a group the user neither owns nor administers, whose name is then grey).
class MyGroupRowDelegate : public RowDelegate {
    Q_OBJECT
public:
    explicit MyGroupRowDelegate(QObject *parent = nullptr);

    // Whether the signed-in user owns or administers the group (only a hint: the service decides).
    static bool runsGroup(const GroupInfoEntity &record);
    void setMarkRights(bool mark) { m_markRights = mark; }

    RowLayout layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                  const RowLayout &layout) const override;

private:
    bool m_markRights = false;
};
