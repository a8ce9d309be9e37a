#pragma once

#include <QIcon>

class QColor;
class QPixmap;
class QString;

namespace tinted_icon {

// A one-colour icon (an SVG or picture whose shape alone counts) drawn in `color` at `size` logical pixels
// for the device pixel ratio `dpr`. Kept per path, colour, size and ratio: pages that rebuild ask again.
// An empty icon when the picture cannot be read.
QIcon of(const QString &path, const QColor &color, int size, qreal dpr);

// Adds `pixmap` to `icon` as its normal picture and, at `opacity`, as its disabled one: a disabled button's
// glyph fades rather than turning into the style's grey bevel.
void addWithFadedDisabled(QIcon &icon, const QPixmap &pixmap, qreal opacity);

} // namespace tinted_icon
