/*
 * Opens the audience, share and gift sheets over a widget and connects them to the room screen's
 * signals. Each opener refuses a null controller, builds its sheet and passes it to show(), which
 * starts the navigator's task and hands the sheet straight back.
 */
#include "app/views/live/view/live_room_sheets.h"

#include <QPointer>

#include "app/router/navigator.h"
#include "app/utils/detached_task.h"
#include "app/views/live/controller/live_controller.h"
#include "app/views/live/view/live_audience_sheet.h"
#include "app/views/live/view/live_gift_panel.h"
#include "app/views/live/view/live_room_screen.h"
#include "app/views/live/view/live_share_sheet.h"

namespace live {

namespace live_room_sheets {
namespace {

// Being a template, it returns the sheet under its concrete type. It does not wait for the sheet
// to close, so the caller gets the pointer while the task may still be running.
template <class Sheet> Sheet *show(QWidget *context, Sheet *sheet, const char *what)
{
    startDetached(Navigator::showBottomSheet(context, sheet), what);
    return sheet;
}

} // namespace
} // namespace live_room_sheets

DialogAudienceListView *openAudienceSheet(QWidget *context, LiveController *controller)
{
    if (!controller)
        return nullptr;
    return live_room_sheets::show(
        context, new DialogAudienceListView(controller->liveRoomCode(), controller->liveRoomNo()),
        "live.audienceSheet");
}

DialogShareLiveView *openShareSheet(QWidget *context, LiveController *controller)
{
    if (!controller)
        return nullptr;
    return live_room_sheets::show(context, new DialogShareLiveView(controller), "live.shareSheet");
}

GiftPanelView *openGiftPanel(QWidget *context, LiveController *controller)
{
    if (!controller)
        return nullptr;
    return live_room_sheets::show(context, new GiftPanelView(controller), "live.giftPanel");
}

void attachRoomSheets(LiveRoomScreen *screen, LiveController *controller)
{
    // The screen is the context object of each connection, so its raw pointer is not used after
    // its destruction. The controller may go earlier; data() then gives null and the opener
    // returns nullptr.
    const QPointer<LiveController> c(controller);
    QObject::connect(screen, &LiveRoomScreen::audienceRequested, screen,
                     [screen, c] { openAudienceSheet(screen, c.data()); });
    QObject::connect(screen, &LiveRoomScreen::shareRequested, screen,
                     [screen, c] { openShareSheet(screen, c.data()); });
    QObject::connect(screen, &LiveRoomScreen::giftRequested, screen,
                     [screen, c] { openGiftPanel(screen, c.data()); });
}

} // namespace live
