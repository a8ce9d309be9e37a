#pragma once

#include "app/components/list/row_delegate.h"

// One place of the location picker: its name as the title and its address line under it.
class PlaceRowDelegate : public RowDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 60;

    explicit PlaceRowDelegate(QObject *parent = nullptr);

    RowLayout layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                  const RowLayout &layout) const override;
};
