#pragma once

#include <QString>

#include <functional>

#include "app/components/list/paged_record_model.h"
#include "app/components/list/row_delegate.h"

// What a group row shows: the group, its name and member count as texts, and in the linked list the pill
// ("加入" / "去聊天", empty for none).
struct CircleGroupRow {
    QString groupId;
    QString name;
    QString count;
    QString pill;
};

class CircleGroupModel : public PagedRecordModel<CircleGroupRow> {
public:
    using PagedRecordModel::PagedRecordModel;
};

// A painted group row. Linked rows: "avatar", "name" (cut to 8 characters and "..."), the grey "count"
// " (n) ", the accent "pill" when the row has one, and in manage mode "delete" ("删除", red) on the hovered
// row only. Picking rows: "mark" (text "chosen" when `chosen` says so), then a light grey box "box" with
// "avatar", the elided "name" and "count" "(n)".
class CircleGroupRowDelegate : public RowDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 68;
    static constexpr int kAvatar = 44;
    static constexpr int kNameChars = 8;

    enum class Mode { linked, manage, pick };
    using Chosen = std::function<bool(const QString &groupId)>;

    explicit CircleGroupRowDelegate(Mode mode, Chosen chosen = {}, QObject *parent = nullptr);

    // The row under the pointer (-1 none); the view reports it.
    void setHoverRow(int row);
    int hoverRow() const { return m_hoverRow; }

    RowLayout layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

signals:
    void hoverRowChanged(int row);

protected:
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                  const RowLayout &layout) const override;

private:
    Mode m_mode;
    Chosen m_chosen;
    int m_hoverRow = -1;
};
