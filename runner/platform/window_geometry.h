#pragma once

#include <QRect>

// Geometry rules of the main window, kept free of any window system so they can be checked exactly.
namespace window_geometry {

// A logical length (96 per inch) scaled to a monitor of `dpi` dots per inch, truncated toward zero.
int scaleForDpi(int logical, double dpi);

// `window` shrunk to fit `workArea` where it is larger and centred in it; each halving truncates toward zero.
QRect centreInWorkArea(const QRect &window, const QRect &workArea);

} // namespace window_geometry
