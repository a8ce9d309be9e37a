#pragma once

#include <QPainterPath>
#include <QStringView>

#include <optional>

// SVG path data as movies carry it (shapes and clip paths): M, L, H, V, C, S, Q and Z, absolute and
// relative, with the implicit repetition of a command's arguments. Any other command, or a number that does
// not read, ends the path there; what came before it is kept.
namespace svga_path {

QPainterPath parse(QStringView data);

// As parse(), but none when the path would hold more than `maxElements` elements (a cubic segment is three,
// every other command one): the caller refuses the file rather than drawing part of it.
std::optional<QPainterPath> parseBounded(QStringView data, int maxElements);

} // namespace svga_path
