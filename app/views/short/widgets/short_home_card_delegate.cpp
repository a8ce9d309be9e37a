/*
 * Supplies the cover and name for a tall cover card and opens the drama's episode pager on a tap.
 * Drawing and opening look up the record from the index in the same way, and a null record gives
 * no card and no navigation.
 */
#include "app/views/short/widgets/short_home_card_delegate.h"

#include "app/components/list/paged_record_model.h"
#include "app/router/login_router.h"
#include "app/router/router_manager.h"
#include "app/utils/detached_task.h"
#include "app/views/short/play/short_play_view.h"

ShortHomeCardDelegate::ShortHomeCardDelegate(QWidget *context) : CoverCardDelegate(Shape::tall, context) {}

std::optional<CoverCardDelegate::Card> ShortHomeCardDelegate::cardAt(const QModelIndex &index) const
{
    const ShortHomeListDetailEntity *drama = Model::recordAt(index);
    if (!drama)
        return std::nullopt;
    // A missing cover or name becomes an empty string, so a record still yields a card.
    return Card{drama->coverUrl.value_or(QString()), drama->name.value_or(QString()), QString()};
}

void ShortHomeCardDelegate::open(QWidget *context, const QModelIndex &index)
{
    const ShortHomeListDetailEntity *drama = Model::recordAt(index);
    if (!drama)
        return;
    if (!LoginRouter::ensureSignedIn(context))
        return;
    startDetached(RouterManager::navigateTo(context, new ShortPlayView(*drama)), "open a drama");
}
