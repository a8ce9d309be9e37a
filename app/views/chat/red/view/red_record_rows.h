#pragma once

#include <QAbstractListModel>
#include <QList>

#include "app/components/list/row_delegate.h"
#include "app/views/chat/red/model/query_red_detail_bean.h"

class RowAvatarCache;

// The red packets of a year as list rows.
class RedRecordRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setRows(const QList<QueryRedDetailListDto> &rows);
    static const QueryRedDetailListDto *rowAt(const QModelIndex &index);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<QueryRedDetailListDto> m_rows;
};

// One packet: the person's avatar, name over the grey date, the amount with "元" and, when the packet's
// count is known, "已领取<claimed>/<count>" in grey under it.
class RedRecordRowDelegate : public RowDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 66;
    static constexpr int kAvatarSide = 42;

    explicit RedRecordRowDelegate(QObject *parent = nullptr);

    RowLayout layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    RowAvatarCache *avatars() const { return m_avatars; }

protected:
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                  const RowLayout &layout) const override;

private:
    RowAvatarCache *m_avatars = nullptr;
};
