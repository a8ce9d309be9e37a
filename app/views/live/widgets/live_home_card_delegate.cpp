/*
 * Adapts live room records to the shared cover card: one method supplies what is drawn, the other
 * reacts to a tap. Both look the record up from the model index on each call and keep no copy, so
 * an index without a record draws no card and opens nothing.
 */
#include "app/views/live/widgets/live_home_card_delegate.h"

#include "app/components/list/paged_record_model.h"
#include "app/router/login_router.h"
#include "app/utils/detached_task.h"
#include "app/views/chat/rows/chat_row_actions.h"

LiveHomeCardDelegate::LiveHomeCardDelegate(QWidget *context) : CoverCardDelegate(Shape::tall, context) {}

std::optional<CoverCardDelegate::Card> LiveHomeCardDelegate::cardAt(const QModelIndex &index) const
{
    const live::LiveHomeListDetailEntity *room = Model::recordAt(index);
    if (!room)
        return std::nullopt;
    // Missing cover, title or nickname become empty strings, so an incomplete record still yields
    // a card.
    return Card{room->liveCoverUrl.value_or(QString()), room->liveRoomTitle.value_or(QString()),
                room->nickname.value_or(QString())};
}

void LiveHomeCardDelegate::open(QWidget *context, const QModelIndex &index)
{
    const live::LiveHomeListDetailEntity *room = Model::recordAt(index);
    if (!room)
        return;
    // The sign-in check comes before any join request is started.
    if (!LoginRouter::ensureSignedIn(context))
        return;
    startDetached(ChatRowActions::standard().enterLiveRoom(context, room->liveRoomCode.value_or(QString()),
                                                           room->liveRoomNo.value_or(QString())),
                  "enter a live room");
}
