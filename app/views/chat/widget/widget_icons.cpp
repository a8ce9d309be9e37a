/*
 * Registers the compiled-in icons once, through a local static's initialiser.
 */
#include "app/views/chat/widget/widget_icons.h"

#include <QtCore/qglobal.h>

void initChatWidgetIcons()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(widget_icons);
        return true;
    }();
    (void)done;
}
