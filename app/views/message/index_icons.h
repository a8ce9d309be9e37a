#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

// The line icons of the messages tab's header that the shared icon font does not carry.
namespace index_icons {

enum class Glyph { search, refresh, info };

QPixmap pixmap(Glyph glyph, int size, const QColor &color, qreal devicePixelRatio = 1.0);
QIcon icon(Glyph glyph, int size, const QColor &color);

} // namespace index_icons
