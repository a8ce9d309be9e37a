#pragma once

#include "app/dynamics/widgets/cover_card_delegate.h"
#include "app/views/short/entity/short_home_list_detail_entity.h"

template <typename Record> class PagedRecordModel;

// The drama card of a grid over a PagedRecordModel<ShortHomeListDetailEntity>: the cover and the name. A
// tap opens the drama's episodes for a signed-in user and the login dialog for anyone else.
class ShortHomeCardDelegate : public CoverCardDelegate {
    Q_OBJECT
public:
    using Model = PagedRecordModel<ShortHomeListDetailEntity>;

    explicit ShortHomeCardDelegate(QWidget *context);

    std::optional<Card> cardAt(const QModelIndex &index) const override;

protected:
    void open(QWidget *context, const QModelIndex &index) override;
};
