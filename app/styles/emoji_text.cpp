/*
 * Draws, measures and elides text whose emoji should come from the colour face. The text is cut
 * into grapheme clusters, neighbouring emoji clusters share one format range that puts the colour
 * family first, and a QTextLayout with those ranges does the work. Without a colour family, or
 * when no emoji is found, the call goes to QPainter or QFontMetricsF with the caller's own text.
 * U+FE0F is dropped from emoji in the laid-out text, so its positions can differ from the
 * caller's; elidedText() needs the mapping between the two.
 */
#include "app/styles/emoji_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextCharFormat>
#include <QTextLine>
#include <QTextOption>

#include <algorithm>
#include <cmath>

#include "app/styles/f_style.h"

namespace emoji_text_detail {

namespace {

constexpr char16_t kVariationSelector16 = 0xFE0F;
constexpr char32_t kTextPresentation = 0xFE0E;
constexpr char32_t kKeycap = 0x20E3;
constexpr QChar kEllipsis(0x2026);

// Code points whose pictures the colour face holds (emoji and pictograph blocks). One of them starting a
// cluster makes the cluster an emoji; the face's fallbacks supply what it lacks.
bool pictographic(char32_t c)
{
    // A range added here must also pass mayContainEmoji(), or the callers take the plain path
    // before any cluster is looked at.
    return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) || (c >= 0x2300 && c <= 0x23FF) ||
           (c >= 0x2B00 && c <= 0x2BFF) || c == 0x3030 || c == 0x303D || c == 0x3297 || c == 0x3299;
}

// The prepared text with the cluster boundaries in both texts (same count, same order).
struct Mapped {
    EmojiText::Prepared prepared;
    // Entry i of both lists is the same boundary. For "a", U+2764 U+FE0F, "b" `original` is 0, 1,
    // 3, 4 and `laid` is 0, 1, 2, 3.
    QList<int> original{0};
    QList<int> laid{0};
};

QTextCharFormat emojiFormat(const QFont &base)
{
    // Size is left unset, so it comes from the font of the layout.
    QTextCharFormat format;
    format.setFontFamilies(EmojiText::emojiFamilies(base));
    // The colour faces have one weight and no slant; a synthesised bold or italic only smears them.
    format.setFontWeight(QFont::Normal);
    format.setFontItalic(false);
    return format;
}

Mapped prepareMapped(const QString &text, const QFont &base)
{
    Mapped m;
    // Formats stay empty, which tells the callers to use the plain Qt functions; the lists still
    // get their start and end entries.
    if (EmojiText::colourFamily().isEmpty() || !EmojiText::mayContainEmoji(text)) {
        m.prepared.text = text;
        m.original << int(text.size());
        m.laid << int(text.size());
        return m;
    }
    const QTextCharFormat format = emojiFormat(base);
    QString &out = m.prepared.text;
    out.reserve(text.size());
    // Start of the open emoji run as a position in `out`, or -1 when none is open. Format ranges
    // apply to the laid-out text, so positions in `text` would be off after a dropped selector.
    int runStart = -1;
    const auto closeRun = [&] {
        if (runStart < 0)
            return;
        QTextLayout::FormatRange range;
        range.start = runStart;
        range.length = int(out.size()) - runStart;
        range.format = format;
        m.prepared.formats << range;
        runStart = -1;
    };
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype previous = 0;
    for (qsizetype at = finder.toNextBoundary(); at != -1; at = finder.toNextBoundary()) {
        const QStringView cluster = QStringView(text).mid(previous, at - previous);
        if (EmojiText::isEmojiCluster(cluster)) {
            if (runStart < 0)
                runStart = int(out.size());
            for (QChar c : cluster) {
                // Only the selector goes; joiners, skin tones and the keycap mark stay, as the
                // cluster needs them to form one picture.
                if (c.unicode() != kVariationSelector16)
                    out += c;
            }
        } else {
            closeRun();
            out += cluster;
        }
        previous = at;
        m.original << int(at);
        m.laid << int(out.size());
    }
    // A run that reaches the end of the text has no plain cluster after it to close it.
    closeRun();
    return m;
}

// Line breaks as QPainter::drawText takes them: one line (every break a blank) or U+2028 per break.
QString normalisedBreaks(const QString &text, bool singleLine)
{
    QString out = text;
    for (QChar &c : out) {
        if (c == QLatin1Char('\r') || (singleLine && (c == QLatin1Char('\n') || c == QChar::LineSeparator ||
                                                      c == QChar::ParagraphSeparator)))
            c = QLatin1Char(' ');
        else if (c == QLatin1Char('\n'))
            c = QChar::LineSeparator;
    }
    return out;
}

// Lays the lines out for `width` (wrapping when the flags ask for it), each line placed by the horizontal
// alignment within `width`. Answers the size of the text.
QSizeF layOut(QTextLayout &layout, qreal width, int flags)
{
    // TextSingleLine wins over both wrap flags. draw() repeats this test for its clip, so the two
    // must stay alike.
    const bool wrap = (flags & (Qt::TextWordWrap | Qt::TextWrapAnywhere)) && !(flags & Qt::TextSingleLine);
    QTextOption option;
    option.setWrapMode(!wrap                            ? QTextOption::NoWrap
                       : (flags & Qt::TextWrapAnywhere) ? QTextOption::WrapAnywhere
                                                        : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    qreal widest = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Unwrapped lines get the width QPainter gives them: wide enough for any text.
        line.setLineWidth(wrap ? std::max<qreal>(width, 1) : qreal(0x01000000));
        line.setPosition(QPointF(0, y));
        y += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    const Qt::Alignment h = Qt::Alignment(flags) & Qt::AlignHorizontal_Mask;
    const qreal box = std::max(width, widest);
    for (int i = 0; i < layout.lineCount(); ++i) {
        QTextLine line = layout.lineAt(i);
        const qreal free = box - line.naturalTextWidth();
        qreal x = 0;
        if (h & Qt::AlignRight)
            x = free;
        else if (h & Qt::AlignHCenter)
            x = free / 2;
        line.setPosition(QPointF(x, line.position().y()));
    }
    return QSizeF(widest, y);
}

// Negative when the text is taller than the rectangle: a height of 24 centred in 20 gives -2, so
// it sticks out equally at both ends. Without a bottom or centre flag the text starts at the top.
qreal verticalOffset(const QRectF &rect, int flags, qreal height)
{
    if (flags & Qt::AlignBottom)
        return rect.height() - height;
    if (flags & Qt::AlignVCenter)
        return (rect.height() - height) / 2;
    return 0;
}

qreal horizontalOffset(const QRectF &rect, int flags, qreal width)
{
    if (flags & Qt::AlignRight)
        return rect.width() - width;
    if (flags & Qt::AlignHCenter)
        return (rect.width() - width) / 2;
    return 0;
}

} // namespace

} // namespace emoji_text_detail

// An empty name means there is no colour face, and the drawing and measuring methods then leave
// the text to Qt.
QString EmojiText::colourFamily()
{
    return FStyle::colourEmojiFamily();
}

QStringList EmojiText::emojiFamilies(const QFont &base)
{
    QStringList families{colourFamily()};
    // A font may carry only a single family name and no list, so that name stands in for the list.
    const QStringList own = base.families().isEmpty() ? QStringList{base.family()} : base.families();
    for (const QString &family : own) {
        // The base font's families follow the colour face, without repeats, and serve as fallback
        // for characters it lacks.
        if (!family.isEmpty() && !families.contains(family))
            families << family;
    }
    families.removeAll(QString());
    return families;
}

// Decides by the first code point and the marks after it. A text selector anywhere in the cluster
// overrules everything else.
bool EmojiText::isEmojiCluster(QStringView cluster)
{
    using namespace emoji_text_detail;
    if (cluster.isEmpty())
        return false;
    bool variation = false;
    bool keycap = false;
    char32_t first = 0;
    bool seenFirst = false;
    for (qsizetype i = 0; i < cluster.size(); ++i) {
        char32_t c = cluster[i].unicode();
        // Pairs are joined into one code point; a lone surrogate keeps its own value, which
        // matches none of the emoji ranges.
        if (cluster[i].isHighSurrogate() && i + 1 < cluster.size() && cluster[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(cluster[i], cluster[i + 1]);
            ++i;
        }
        if (!seenFirst) {
            first = c;
            seenFirst = true;
        }
        if (c == kTextPresentation)
            return false;
        variation = variation || c == kVariationSelector16;
        keycap = keycap || c == kKeycap;
    }
    // Digits, "#" and "*" are ordinary text unless the keycap mark is present: "5" U+FE0F U+20E3
    // is an emoji, "5" U+FE0F is not.
    if (first < 0x80)
        return keycap && ((first >= '0' && first <= '9') || first == '#' || first == '*');
    // U+FE0F makes an emoji of a symbol outside the ranges: U+00A9 alone stays text, U+00A9 U+FE0F
    // does not.
    return pictographic(first) || variation;
}

// A cheap test ahead of the cluster search. It may answer true for plain text, such as the
// box-drawing U+2500, which isEmojiCluster() then rejects, but it must not miss an emoji.
bool EmojiText::mayContainEmoji(QStringView text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x2300)
            continue;
        if (QChar::isHighSurrogate(u) || u <= 0x2BFF || u == 0xFE0F || u == 0x3030 || u == 0x303D ||
            u == 0x3297 || u == 0x3299)
            return true;
    }
    // Keycaps and emoji-styled symbols below U+2300 carry U+20E3 or U+FE0F.
    return text.contains(QChar(0x20E3));
}

// Positions count UTF-16 units of the given text, selectors included, unlike the format ranges of
// prepare().
QList<EmojiText::Range> EmojiText::emojiRanges(QStringView text)
{
    QList<Range> out;
    if (!mayContainEmoji(text))
        return out;
    const QString owned = text.toString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, owned);
    qsizetype previous = 0;
    for (qsizetype at = finder.toNextBoundary(); at != -1; at = finder.toNextBoundary()) {
        if (isEmojiCluster(QStringView(owned).mid(previous, at - previous))) {
            // Adjacent clusters are merged: "a" followed by two U+1F600 gives one range with start
            // 1 and length 4.
            if (!out.isEmpty() && out.last().start + out.last().length == int(previous))
                out.last().length += int(at - previous);
            else
                out << Range{int(previous), int(at - previous)};
        }
        previous = at;
    }
    return out;
}

// The format ranges refer to the returned text, not to the argument.
EmojiText::Prepared EmojiText::prepare(const QString &text, const QFont &base)
{
    return emoji_text_detail::prepareMapped(text, base).prepared;
}

void EmojiText::draw(QPainter &painter, const QRectF &rect, int flags, const QString &text)
{
    using namespace emoji_text_detail;
    if (text.isEmpty())
        return;
    if (colourFamily().isEmpty() || !mayContainEmoji(text)) {
        painter.drawText(rect, flags, text);
        return;
    }
    const Prepared prepared = prepare(normalisedBreaks(text, flags & Qt::TextSingleLine), painter.font());
    // The quick test let the text through but no cluster was an emoji. QPainter gets the untouched
    // text and handles the breaks itself.
    if (prepared.formats.isEmpty()) {
        painter.drawText(rect, flags, text);
        return;
    }
    // The device is passed so that the layout measures at the resolution it is drawn at.
    QTextLayout layout(prepared.text, painter.font(), painter.device());
    layout.setFormats(prepared.formats);
    const QSizeF size = layOut(layout, rect.width(), flags);
    // layOut() has already aligned the lines when they fit, so a positive offset would move them
    // twice; only the negative shift of text wider than the rectangle is applied.
    const QPointF at(rect.left() + std::min<qreal>(0, horizontalOffset(rect, flags, size.width())),
                     rect.top() + verticalOffset(rect, flags, size.height()));
    // Half a pixel of excess is tolerated as rounding. An empty rectangle doesn't clip, as that
    // would hide the text altogether.
    const bool clip = !(flags & Qt::TextDontClip) && !rect.isEmpty() &&
                      (size.width() > rect.width() + 0.5 || size.height() > rect.height() + 0.5);
    if (clip) {
        painter.save();
        // A line of one height may come out a little taller with the colour face in it; unwrapped text is cut
        // at the sides only.
        const bool wrapped =
            (flags & (Qt::TextWordWrap | Qt::TextWrapAnywhere)) && !(flags & Qt::TextSingleLine);
        painter.setClipRect(wrapped ? rect : rect.adjusted(0, -size.height(), 0, size.height()),
                            Qt::IntersectClip);
    }
    layout.draw(&painter, at);
    if (clip)
        painter.restore();
}

QRectF EmojiText::boundingRect(const QFont &font, const QRectF &rect, int flags, const QString &text)
{
    using namespace emoji_text_detail;
    if (colourFamily().isEmpty() || !mayContainEmoji(text))
        return QFontMetricsF(font).boundingRect(rect, flags, text);
    const Prepared prepared = prepare(normalisedBreaks(text, flags & Qt::TextSingleLine), font);
    if (prepared.formats.isEmpty())
        return QFontMetricsF(font).boundingRect(rect, flags, text);
    QTextLayout layout(prepared.text, font);
    layout.setFormats(prepared.formats);
    const QSizeF size = layOut(layout, rect.width(), flags);
    // Here the offset isn't limited to negative values, since the result is the block itself and
    // not the box it was aligned in: a width of 60 right-aligned in 100 starts at 40.
    return QRectF(QPointF(rect.left() + horizontalOffset(rect, flags, size.width()),
                          rect.top() + verticalOffset(rect, flags, size.height())),
                  size);
}

qreal EmojiText::horizontalAdvance(const QFont &font, const QString &text)
{
    using namespace emoji_text_detail;
    if (colourFamily().isEmpty() || !mayContainEmoji(text))
        return QFontMetricsF(font).horizontalAdvance(text);
    const Prepared prepared = prepare(normalisedBreaks(text, true), font);
    if (prepared.formats.isEmpty())
        return QFontMetricsF(font).horizontalAdvance(text);
    QTextLayout layout(prepared.text, font);
    layout.setFormats(prepared.formats);
    layOut(layout, 0, Qt::TextSingleLine);
    // No alignment flag was passed, so the line starts at x 0 and the cursor position after the
    // last character is the advance.
    return layout.lineCount() > 0 ? layout.lineAt(0).cursorToX(int(prepared.text.size())) : 0.0;
}

QString EmojiText::elidedText(const QFont &font, const QString &text, Qt::TextElideMode mode, qreal width)
{
    using namespace emoji_text_detail;
    // Middle elision goes to QFontMetricsF even when the text has emoji; the code below handles
    // the left and right modes.
    if (mode == Qt::ElideNone || mode == Qt::ElideMiddle || colourFamily().isEmpty() ||
        !mayContainEmoji(text))
        return QFontMetricsF(font).elidedText(text, mode, width);
    const Mapped m = prepareMapped(normalisedBreaks(text, true), font);
    if (m.prepared.formats.isEmpty())
        return QFontMetricsF(font).elidedText(text, mode, width);
    QTextLayout layout(m.prepared.text, font);
    layout.setFormats(m.prepared.formats);
    layOut(layout, 0, Qt::TextSingleLine);
    if (layout.lineCount() == 0)
        return text;
    const QTextLine line = layout.lineAt(0);
    const qreal total = line.cursorToX(int(m.prepared.text.size()));
    // Text that fits comes back as given, with its breaks and selectors.
    if (total <= width)
        return text;
    const qreal ellipsis = QFontMetricsF(font).horizontalAdvance(kEllipsis);
    const qsizetype count = m.original.size();
    if (mode == Qt::ElideRight) {
        // Tries the longest prefix first. With width 60 and an ellipsis of 10, the last boundary
        // at or before 50 wins. Cutting at cluster boundaries keeps an emoji whole, and `original`
        // takes the cut back to the caller's text.
        for (qsizetype i = count - 1; i >= 0; --i) {
            if (line.cursorToX(m.laid[i]) + ellipsis <= width)
                return text.left(m.original[i]) + kEllipsis;
        }
    } else {
        // The mirror case: drops as few leading clusters as possible until the rest and the
        // ellipsis fit.
        for (qsizetype i = 0; i < count; ++i) {
            if (total - line.cursorToX(m.laid[i]) + ellipsis <= width)
                return kEllipsis + text.mid(m.original[i]);
        }
    }
    // Reached when even the ellipsis alone is wider than `width`.
    return QString();
}
