#pragma once

#include <QImage>

// The unread badge: the program icon at s × s with a white-ringed red dot in its lower right corner.
// D = 0.45 s and m = 0.06 s (single precision); the white disc's bounding square starts at s − D − m with
// side D, the red disc's at s − D with side D − 2m, so both share their centre and the ring is m wide.
namespace badge_icon {

inline constexpr QRgb kRingColour = 0xFFFFFFFF;
inline constexpr QRgb kDotColour = 0xFFE23740;

// The badge image, ARGB32 premultiplied; a null image when `base` is null or `size` is not positive.
QImage drawBadge(const QImage &base, int size);

} // namespace badge_icon
