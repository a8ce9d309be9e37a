#pragma once

#include <QColor>

class QAbstractButton;

// Puts the icon-font glyph `glyph` (FStyle::Glyph) on `button` at `side` logical pixels in `colour`, drawn
// again only when the glyph or the colour changed; the glyph is kept in the button's "glyph" property.
void setGlyphIcon(QAbstractButton *button, int glyph, int side, const QColor &colour);
