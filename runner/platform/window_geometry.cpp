/*
 * Scales lengths and places windows; the size is clamped before centring, so an oversized window
 * starts at the work area's corner.
 */
#include "runner/platform/window_geometry.h"

#include <algorithm>

namespace window_geometry {

int scaleForDpi(int logical, double dpi)
{
    const double scale = dpi / 96.0;
    // At 120 dpi the scale is 1.25, so 101 becomes 126.25 and returns 126.
    return static_cast<int>(logical * scale);
}

QRect centreInWorkArea(const QRect &window, const QRect &workArea)
{
    const int width = std::min(window.width(), workArea.width());
    const int height = std::min(window.height(), workArea.height());
    const int left = workArea.left() + (workArea.width() - width) / 2;
    const int top = workArea.top() + (workArea.height() - height) / 2;
    return QRect(left, top, width, height);
}

} // namespace window_geometry
