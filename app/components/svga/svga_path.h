#pragma once

#include <QPainterPath>
#include <QStringView>

// SVG path data as movies carry it (shapes and clip paths): M, L, H, V, C, S, Q and Z, absolute and
// relative, with the implicit repetition of a command's arguments. Any other command, or a number that does
// not read, ends the path there; what came before it is kept.
namespace svga_path {

QPainterPath parse(QStringView data);

} // namespace svga_path
