/*
 * Dynamic properties on the button remember what was last drawn, so repeated calls with the same
 * glyph and colour return before any SVG rendering.
 */
#include "app/styles/glyph_icon.h"

#include <QAbstractButton>

#include "app/styles/f_style.h"

void setGlyphIcon(QAbstractButton *button, int glyph, int side, const QColor &colour)
{
    if (button->property("glyph").toInt() == glyph &&
        button->property("glyphColour").value<QColor>() == colour)
        return;
    button->setIcon(FStyle::iconfont(glyph, side, colour));
    button->setIconSize(QSize(side, side));
    button->setProperty("glyph", glyph);
    button->setProperty("glyphColour", colour);
}
