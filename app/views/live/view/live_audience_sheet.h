#pragma once

#include <QString>

#include "app/components/list/paged_record_model.h"
#include "app/components/list/row_delegate.h"
#include "app/views/live/entity/audience_detail_entity.h"
#include "app/views/live/view/live_sheets.h"

class RefreshListView;
class RowAvatarCache;

namespace live {

// The room's audience, ranked by the gift value each gave in this live, twenty to a page.
class AudienceRankModel : public PagedRecordModel<AudienceDetailEntity> {
    Q_OBJECT
public:
    AudienceRankModel(QString liveRoomCode, QString liveRoomNo, QObject *parent = nullptr);
};

// An audience row: "rank" (from 1), "avatar" (the person's id), "name", "income".
class AudienceRankDelegate : public RowDelegate {
    Q_OBJECT
public:
    static constexpr int kAvatar = 45;
    static constexpr int kRowHeight = 65;

    explicit AudienceRankDelegate(QAbstractItemView *view);
    RowLayout layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The first three ranks are red.
    static bool isTopRank(int row) { return row < 3; }

protected:
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                  const RowLayout &layout) const override;

private:
    RowAvatarCache *m_avatars = nullptr;
};

// The audience sheet: "观众列表" over the ranked audience, pulled to refresh and loaded a page at a time; a
// tap on an avatar opens that person's profile. A refused page says why and keeps the rows.
class DialogAudienceListView : public LiveBottomSheet {
    Q_OBJECT
public:
    static constexpr int kHeight = 600;

    DialogAudienceListView(QString liveRoomCode, QString liveRoomNo, QWidget *parent = nullptr);

    AudienceRankModel *model() const { return m_model; }
    RefreshListView *list() const { return m_list; }
    AudienceRankDelegate *delegate() const { return m_delegate; }
    void tapRow(int row, const QString &region);

private:
    AudienceRankModel *m_model = nullptr;
    AudienceRankDelegate *m_delegate = nullptr;
    RefreshListView *m_list = nullptr;
};

} // namespace live
