#pragma once

#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QTextLayout>

class QPainter;

// Text drawn with its emoji in colour. The body font of a desktop can carry black-and-white faces for many
// emoji (U+1F600, U+2764, ...), and the font engine takes a glyph from the first font that has one, so an
// emoji would come out as a grey outline. Every painted text path sets its emoji clusters (whole grapheme
// clusters: skin tones, ZWJ sequences, flags and keycaps stay one picture) in the colour emoji family
// through these helpers; text without emoji takes the plain QPainter / QFontMetricsF path unchanged.
class EmojiText {
public:
    EmojiText() = delete;

    // A [start, start + length) run of text in UTF-16 code units.
    struct Range {
        int start = 0;
        int length = 0;
        bool operator==(const Range &) const = default;
    };

    // What a text layout is given: the text with U+FE0F dropped inside emoji clusters (the colour face has
    // no glyph for it, so it would split a sequence into separate pictures; the face shows emoji
    // presentation anyway) and one format per run of emoji clusters selecting the colour family.
    struct Prepared {
        QString text;
        QList<QTextLayout::FormatRange> formats;
    };

    // The installed colour emoji family, empty when there is none.
    static QString colourFamily();
    // The colour emoji family followed by `base`'s own families: the family list of an emoji run.
    static QStringList emojiFamilies(const QFont &base);

    // Whether one grapheme cluster is an emoji that the colour face draws. U+FE0E (text presentation)
    // keeps a cluster plain; a lone digit, "#" or "*" is an emoji only as a keycap.
    static bool isEmojiCluster(QStringView cluster);
    // A quick scan: false means `text` holds no emoji cluster for certain.
    static bool mayContainEmoji(QStringView text);
    // The emoji clusters of `text`, adjacent ones merged, in order.
    static QList<Range> emojiRanges(QStringView text);

    static Prepared prepare(const QString &text, const QFont &base);

    // As QPainter::drawText(rect, flags, text) with the painter's font and pen: horizontal and vertical
    // alignment, Qt::TextWordWrap, Qt::TextSingleLine and Qt::TextDontClip are honoured.
    static void draw(QPainter &painter, const QRectF &rect, int flags, const QString &text);
    // As QFontMetricsF(font).boundingRect(rect, flags, text).
    static QRectF boundingRect(const QFont &font, const QRectF &rect, int flags, const QString &text);
    // As QFontMetricsF(font).horizontalAdvance(text).
    static qreal horizontalAdvance(const QFont &font, const QString &text);
    // As QFontMetricsF(font).elidedText(text, mode, width), measured with the emoji in the colour face and
    // never cutting a cluster. Qt::ElideMiddle is measured as plain text.
    static QString elidedText(const QFont &font, const QString &text, Qt::TextElideMode mode, qreal width);
};
