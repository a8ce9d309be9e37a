#pragma once

#include "app/dynamics/widgets/cover_card_delegate.h"
#include "app/information/entity/information_home_entity.h"

template <typename Record> class PagedRecordModel;

// The article card of a one-column list over a PagedRecordModel<InformationHomeEntity>: the small square
// cover, the title on two lines and the creation time. A tap opens the article for a signed-in user and the
// login dialog for anyone else.
class InformationHomeItem : public CoverCardDelegate {
    Q_OBJECT
public:
    using Model = PagedRecordModel<InformationHomeEntity>;

    explicit InformationHomeItem(QWidget *context);

    std::optional<Card> cardAt(const QModelIndex &index) const override;
    QString coverAddress(const QString &cover) const override;

    // What a tap on `article` does.
    static void openArticle(QWidget *context, const InformationHomeEntity &article);

protected:
    void open(QWidget *context, const QModelIndex &index) override;
};
