/*
 * Converts lengths to device pixels with a ratio taken from the override if positive, else from
 * the widget, else from the application; 100 at a ratio of 1.25 gives 125.
 */
#include "app/components/image_extension.h"

#include <QGuiApplication>
#include <QWidget>

#include <cmath>

#include "engine/process_state.h"

namespace {
PROCESS_STATE_RESET("ImageExtension", [] { ImageExtension::devicePixelRatioOverride = 0; });
}

double ImageExtension::devicePixelRatioOf(const QWidget *context)
{
    if (devicePixelRatioOverride > 0)
        return devicePixelRatioOverride;
    if (context)
        return context->devicePixelRatioF();
    // Without an application object the length stays unscaled.
    return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
}

int ImageExtension::cacheSize(double length, const QWidget *context)
{
    return static_cast<int>(std::round(length * devicePixelRatioOf(context)));
}
