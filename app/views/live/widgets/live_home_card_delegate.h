#pragma once

#include "app/dynamics/widgets/cover_card_delegate.h"
#include "app/views/live/entity/live_home_list_detail_entity.h"

template <typename Record> class PagedRecordModel;

// The live room card of a grid over a PagedRecordModel<live::LiveHomeListDetailEntity>: the cover and the
// title. A tap joins the room and opens it for a signed-in user (as the chat's live card does), the login
// dialog for anyone else.
class LiveHomeCardDelegate : public CoverCardDelegate {
    Q_OBJECT
public:
    using Model = PagedRecordModel<live::LiveHomeListDetailEntity>;

    explicit LiveHomeCardDelegate(QWidget *context);

    std::optional<Card> cardAt(const QModelIndex &index) const override;

protected:
    void open(QWidget *context, const QModelIndex &index) override;
};
