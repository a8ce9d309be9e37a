#pragma once

#include "app/components/list/row_delegate.h"

// A past meeting: its code (small, grey), its name (bold, one line), "时间:… 发起人:…" (small, grey), and
// at the right, only when it has minutes, the small blue "会议纪要" (region "summary"). A pressed row is
// shaded while the button is down.
class HistoryMeetingCellDelegate : public RowDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 86;

    explicit HistoryMeetingCellDelegate(QObject *parent = nullptr);
    RowLayout layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                  const RowLayout &layout) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    QPersistentModelIndex m_pressed;
};
