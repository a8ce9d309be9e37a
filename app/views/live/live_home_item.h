#pragma once

#include <QAbstractListModel>
#include <QPointer>

#include <vector>

#include "app/components/list/row_delegate.h"
#include "app/views/live/entity/live_home_list_detail_entity.h"

class RowAvatarCache;

// The live rooms of a list, one card each.
class LiveHomeListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setRecords(std::vector<live::LiveHomeListDetailEntity> records);
    const std::vector<live::LiveHomeListDetailEntity> &records() const { return m_records; }
    static const live::LiveHomeListDetailEntity *recordAt(const QModelIndex &index);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    std::vector<live::LiveHomeListDetailEntity> m_records;
};

// The card of one live room: the cover across the card (at most kCoverHeight high, cropped to fill,
// decoded at the card's width in physical pixels; nothing while it loads, the error picture over
// "加载失败了" when it fails) with the "直播中" badge at its top right; the title in at most two lines; a row
// with the streamer's framed avatar, the nickname (eight characters, then "...") and the people count.
// Regions: "cover" (its argument the cover's address), "cover.error", "badge", "title", "avatar",
// "nickname", "count". The rows are records of a LiveHomeListModel or of a paged list of rooms. A tap
// anywhere on a card enters its room from `context` (live_entry: the login check, the join, the token, the
// room page with the shop when the record names one); without a context a tap does nothing.
class LiveHomeItem : public RowDelegate {
    Q_OBJECT
public:
    static constexpr int kCoverHeight = 250;
    static constexpr int kAvatar = 28;
    static constexpr int kPadding = 10;

    // The delegate lives as long as `context` (its parent) when there is one.
    explicit LiveHomeItem(QWidget *context = nullptr);

    // The room record of a row, from either kind of model; null for another model or row.
    static const live::LiveHomeListDetailEntity *recordAt(const QModelIndex &index);

    RowLayout layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    int rowHeight(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The cover's address as the card asks for it.
    static QString coverUrl(const live::LiveHomeListDetailEntity &record);
    RowAvatarCache *covers() const { return m_covers; }

signals:
    // A cover or an avatar arrived (or failed): the view repaints its cards.
    void picturesArrived();

protected:
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                  const RowLayout &layout) const override;

private:
    RowAvatarCache *coversFor(int physicalWidth) const;

    QPointer<QWidget> m_context;
    mutable RowAvatarCache *m_covers = nullptr;
    mutable int m_coverWidth = 0;
    RowAvatarCache *m_avatars = nullptr;
};
