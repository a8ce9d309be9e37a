#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

// The text sizes every screen uses, shifted by the user's font-size offset, plus the shared icon font,
// the unread badge and a light background colour.
class FStyle {
public:
    // The offset in force (logical pixels, preference "changeFontSize").
    static double fontOffset();

    // Reads the stored offset and sets all nine sizes from it. Run by the start-up step "preferences"
    // and again after every change of the font size.
    static QCoro::Task<void> initFontSizeChange();
    // Applies an offset at once (every size follows immediately).
    static void applyFontOffset(double offset);

    static double fontSize10();
    static double fontSize11();
    static double fontSize12();
    static double fontSize13();
    static double fontSize14();
    static double fontSize15();
    static double fontSize16();
    static double fontSize18();
    static double fontSize20();

    // #BBDEFB.
    static QColor primaryColorBackgroundColor();

    // Draws the icon-font glyph `codePoint` (private-use area) at `size` logical pixels in `color`
    // (the palette's text colour when none), mirrored in right-to-left layouts. An unknown code point
    // gives a null icon.
    static QIcon iconfont(int codePoint, double size, std::optional<QColor> color = std::nullopt);
    static QPixmap iconfontPixmap(int codePoint, double size, std::optional<QColor> color = std::nullopt,
                                  qreal devicePixelRatio = 1.0);
    static bool hasIconGlyph(int codePoint);
    // Glyphs of the icon font drawn in place of text symbols, which a desktop without a colour emoji or
    // symbol font shows as boxes.
    enum Glyph : int {
        glyphComment = 0xE6A0,    // speech bubble
        glyphStar = 0xE6A1,       // star outline (not collected)
        glyphStarFilled = 0xE6A2, // filled star (collected)
        glyphAt = 0xE6A3,         // mention
        glyphSmile = 0xE6A4,      // emoji panel
        glyphPicture = 0xE6A5,    // picture
        glyphPerson = 0xE6A6,     // a person's name
        glyphInfo = 0xE6A7,       // a note
        glyphCard = 0xE6A8,       // a payment account
        glyphKeyboard = 0xE6A9,   // back to typing
    };

    // The unread badge: a red circle of 18x18 with the count ("99" for 100 and more) in white at 10,
    // or with `isdot` a dot of 9x9 without text. Callers hide it while their count is 0.
    static QWidget *badge(int count, bool isdot = false, QWidget *parent = nullptr);
    static QString badgeText(int count);
    static QColor badgeColor();

    // The installed colour emoji font (empty when there is none). The platform's first choice for an
    // emoji code point can be a plain font with black-and-white faces; painted text sets its emoji in this
    // family through EmojiText.
    static QString colourEmojiFamily();
};
