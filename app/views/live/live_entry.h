#pragma once

#include <qcoro/qcorotask.h>

#include "app/views/live/entity/live_home_list_detail_entity.h"

class QWidget;

// Entering a live room, from a live card or a chat's live card: a signed-in user (with a phone) joins the
// room at the service, gets the media room's token and the room page opens, with the shop control when the
// room's record names a merchant. A refused join or token stops there (the request pipeline says why);
// without a signed-in user the login dialog opens instead.
namespace live_entry {

QCoro::Task<void> enter(QWidget *context, live::LiveHomeListDetailEntity record);

} // namespace live_entry
