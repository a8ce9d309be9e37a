#pragma once

#include "app/components/list/row_delegate.h"

// Paints the lobby's rows: the date line (calendar and "今天…"), then the meeting cards with their title,
// time and code, status and join badge. Regions: "calendar", "date"; "card", "title", "detail", "status",
// "badge".
class MeetingCardDelegate : public RowDelegate {
    Q_OBJECT
public:
    static constexpr int kDateRowHeight = 44;
    static constexpr int kCardRowHeight = 96;

    explicit MeetingCardDelegate(QObject *parent = nullptr);

    RowLayout layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    int rowHeight(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                  const RowLayout &layout) const override;
};
