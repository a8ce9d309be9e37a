#pragma once

#include <QIcon>
#include <QImage>

#include <array>

// The program icon, drawn from the runner's own artwork at the sizes a window manager and a tray host
// pick from.
namespace app_icon {

inline constexpr std::array<int, 6> kSizes = {16, 32, 48, 64, 128, 256};

// The artwork at `size` × `size`, ARGB32 premultiplied; null when the artwork cannot be read.
QImage imageAt(int size);
// The artwork as an icon: drawn at the size asked for when asked (kSizes are the sizes it offers), nothing
// kept between uses.
QIcon programIcon();

} // namespace app_icon
