/*
 * Lays out marked-up text and maps positions between the raw text, the shown text and the
 * underlying text layout. The constructor makes one run per span under the same index, notes where
 * each span starts in the shown text and collects rectangles for the tappable ones. Later calls
 * rest on those starts: a raw offset becomes a shown one, then a span with an offset, then a
 * position in m_layout, and a point on screen takes the way back. Plain spans map character by
 * character, tokens only by their edges.
 */
#include "app/dynamics/widgets/markup_text_layout.h"

#include <QPainter>

#include <algorithm>
#include <utility>

#include "app/dynamics/utils/markup_span_builder.h"
#include "app/styles/f_style.h"

qreal SpecialTextLayout::pixelSizeOf(int size)
{
    switch (size) {
    case 10:
        return FStyle::fontSize10();
    case 11:
        return FStyle::fontSize11();
    case 12:
        return FStyle::fontSize12();
    case 13:
        return FStyle::fontSize13();
    case 14:
        return FStyle::fontSize14();
    case 15:
        return FStyle::fontSize15();
    case 16:
        return FStyle::fontSize16();
    case 18:
        return FStyle::fontSize18();
    case 20:
        return FStyle::fontSize20();
    default:
        // A size without a case of its own, such as 17, gets the font offset added directly.
        return size + FStyle::fontOffset();
    }
}

qreal SpecialTextLayout::pixelSizeIn(const SpecialTextStyle &style, int size)
{
    // A fixed style skips the user's font offset altogether.
    return style.fixedSize ? qreal(size) : pixelSizeOf(size);
}

SpecialTextLayout SpecialTextLayout::of(const QString &raw, const SpecialTextStyle &style, qreal width,
                                        const QFont &baseFont, int maxLines)
{
    return SpecialTextLayout(MySpecialTextSpanBuilder::build(raw, style), style, width, baseFont, maxLines);
}

SpecialTextLayout::SpecialTextLayout(QList<SpecialTextSpan> spans, const SpecialTextStyle &style, qreal width,
                                     const QFont &baseFont, int maxLines)
    : m_spans(std::move(spans))
{
    QFont font(baseFont);
    // QFont does not accept a pixel size of 0 or less, so a small size or a negative offset is
    // held at 1.
    font.setPixelSize(std::max(1, qRound(pixelSizeIn(style, style.size))));
    QList<TextRunLayout::Run> runs;
    runs.reserve(m_spans.size());
    // Running length of the shown text. Shown texts of 3 and 5 characters make m_shownStarts 0, 3,
    // 8: one entry more than there are spans, the last being the total length.
    int shown = 0;
    for (const SpecialTextSpan &span : m_spans) {
        m_shownStarts << shown;
        shown += static_cast<int>(span.shownText.size());
        TextRunLayout::Run run{span.shownText, {}};
        // Text in the field's colour is drawn with the pen (see draw).
        if (span.color != style.color)
            run.format.setForeground(span.color);
        // Only a span in another size than the field's carries a size: a format with a font of its own costs
        // the layout a font lookup.
        if (span.size != style.size)
            run.format.setProperty(QTextFormat::FontPixelSize,
                                   std::max(1, qRound(pixelSizeIn(style, span.size))));
        runs << run;
    }
    m_shownStarts << shown;
    m_color = style.color;
    m_layout = TextRunLayout(runs, font, width, maxLines);
    for (int i = 0; i < m_spans.size(); ++i) {
        if (!m_spans[i].tap)
            continue;
        // The span index serves as the run index, since the loop above added one run per span in
        // order. A span without rectangles gets no hit area.
        const QList<QRectF> rects = m_layout.rangeRects(m_layout.runStart(i), m_layout.runEnd(i));
        if (!rects.isEmpty())
            m_hitAreas << HitArea{i, rects};
    }
}

QString SpecialTextLayout::shownText() const
{
    QString out;
    for (const SpecialTextSpan &span : m_spans)
        out += span.shownText;
    return out;
}

int SpecialTextLayout::rawLength() const
{
    // Taking the last span's end relies on the spans standing in raw order.
    return m_spans.isEmpty() ? 0 : m_spans.last().rawEnd();
}

std::optional<int> SpecialTextLayout::tappableSpanAt(const QPointF &point) const
{
    for (const HitArea &area : m_hitAreas) {
        for (const QRectF &rect : area.rects) {
            if (rect.contains(point))
                return area.span;
        }
    }
    return std::nullopt;
}

// Without spans the index is -1, which callers check before using it. The search leaves out the
// closing entry of m_shownStarts, so the very end belongs to the last span: with starts 0, 3, 8,
// offset 3 gives span 1 at 0 and offset 8 gives span 1 at 5.
std::pair<int, int> SpecialTextLayout::spanOfShown(int shownOffset) const
{
    if (m_spans.isEmpty())
        return {-1, 0};
    const int clamped = std::clamp(shownOffset, 0, m_shownStarts.last());
    // The last span starting at or before the offset.
    const auto it = std::upper_bound(m_shownStarts.begin(), m_shownStarts.end() - 1, clamped);
    const int span = std::max(0, static_cast<int>(it - m_shownStarts.begin()) - 1);
    return {span, clamped - m_shownStarts[span]};
}

int SpecialTextLayout::shownToRaw(int shownOffset, Snap snap) const
{
    const auto [index, offset] = spanOfShown(shownOffset);
    if (index < 0)
        return 0;
    const SpecialTextSpan &span = m_spans[index];
    const int length = static_cast<int>(span.shownText.size());
    if (!span.isToken())
        return span.rawStart + std::min(offset, span.rawLength);
    // At a token's edges the snap plays no part. Inside, nearest picks the closer edge: with 5
    // shown characters, offset 2 goes to the start (4 < 5) and offset 3 to the end. An exact
    // middle goes to the end.
    if (offset <= 0)
        return span.rawStart;
    if (offset >= length)
        return span.rawEnd();
    switch (snap) {
    case Snap::start:
        return span.rawStart;
    case Snap::end:
        return span.rawEnd();
    case Snap::nearest:
        return offset * 2 < length ? span.rawStart : span.rawEnd();
    }
    return span.rawStart;
}

int SpecialTextLayout::rawToShown(int rawOffset) const
{
    for (int i = 0; i < m_spans.size(); ++i) {
        const SpecialTextSpan &span = m_spans[i];
        // An offset on the border of two spans belongs to the later one; only the last span also
        // takes offsets at or beyond its own end.
        if (rawOffset >= span.rawEnd() && i + 1 < m_spans.size())
            continue;
        if (!span.isToken())
            return m_shownStarts[i] + std::clamp(rawOffset - span.rawStart, 0, span.rawLength);
        // The end case is reached only for the last span, where i + 1 is the closing entry of
        // m_shownStarts.
        return rawOffset >= span.rawEnd() ? m_shownStarts[i + 1] : m_shownStarts[i];
    }
    return 0;
}

int SpecialTextLayout::laidOfRaw(int rawOffset) const
{
    // The layout counts positions of its own; toLaid() turns a run and an offset within it into
    // one, and fromLaid() goes back.
    const auto [index, offset] = spanOfShown(rawToShown(rawOffset));
    return index < 0 ? 0 : m_layout.toLaid(index, offset);
}

int SpecialTextLayout::rawPositionAt(const QPointF &point, Snap snap) const
{
    if (m_spans.isEmpty())
        return 0;
    const int laid = m_layout.positionAt(point);
    const int run = m_layout.runAt(laid);
    // The run's shown start plus the offset in the run is the shown offset, which shownToRaw()
    // then snaps if it falls inside a token.
    return shownToRaw(m_shownStarts[run] + m_layout.fromLaid(run, laid), snap);
}

QList<QRectF> SpecialTextLayout::rawRangeRects(int rawStart, int rawEnd) const
{
    return m_layout.rangeRects(laidOfRaw(rawStart), laidOfRaw(rawEnd));
}

void SpecialTextLayout::draw(QPainter *painter, const QPointF &topLeft, int selectionStart, int selectionEnd,
                             const QColor &selectionBackground, const QColor &selectionForeground) const
{
    QList<QTextLayout::FormatRange> selections;
    // The ends may come in either order. A range strictly inside one token gives the token's shown
    // start twice, so nothing is highlighted; callers widen it first, as
    // SpecialTextView::setSelection() does.
    const int from = laidOfRaw(std::min(selectionStart, selectionEnd));
    const int to = laidOfRaw(std::max(selectionStart, selectionEnd));
    if (from < to) {
        QTextLayout::FormatRange range;
        range.start = from;
        range.length = to - from;
        range.format.setBackground(selectionBackground.isValid() ? selectionBackground
                                                                 : QColor(0x21, 0x96, 0xF3, 0x66));
        // Without a valid foreground the selected text keeps its own colours.
        if (selectionForeground.isValid())
            range.format.setForeground(selectionForeground);
        selections << range;
    }
    painter->save();
    painter->setPen(m_color);
    m_layout.draw(painter, topLeft, selections);
    painter->restore();
}
