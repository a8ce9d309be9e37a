/*
 * Chooses the navigator that the map page of a shared place is pushed on and returns the result of
 * that push.
 */
#include "app/desktop/desktop_location.h"

#include "app/desktop/desktop_location_map.h"
#include "app/desktop/desktop_workspace.h"
#include "app/router/navigator.h"

namespace desktop_location {

PageResult showSharedCoordinates(QWidget *context, const LocationMsgEntity &body)
{
    Navigator *nav =
        desktop_workspace::isDesktopDetailContext(context) ? Navigator::of(context) : Navigator::root();
    // Covers a missing root navigator by trying the one for the context.
    if (!nav)
        nav = Navigator::of(context);
    if (!nav)
        return PageResult::completed();
    return nav->pushPage(new DesktopLocationMap(body));
}

} // namespace desktop_location
