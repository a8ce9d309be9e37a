/*
 * Joins the runs into one string, lays it out once in the constructor and answers position queries
 * from the finished lines. Each run passes through EmojiText::prepare, which may shorten it;
 * m_runStarts records where each result begins in the joined text and m_offsetMaps how its offsets
 * moved, and toLaid and fromLaid combine the two. rangeRects and positionAt work purely in
 * joined-text positions, so a caller with a run's own offset converts it first.
 */
#include "app/components/text_run_layout.h"

#include <QPainter>
#include <QTextLine>
#include <QTextOption>

#include <algorithm>
#include <cmath>

#include "app/styles/emoji_text.h"

namespace {

constexpr QChar kRunLayoutZeroWidthSpace(0x200B);

// For each offset of `source` (and its end), the offset in `prepared`, which is `source` with some
// characters dropped. Empty when nothing was dropped.
QList<int> droppedCharacterMap(const QString &source, const QString &prepared)
{
    if (source.size() == prepared.size())
        return {};
    QList<int> map;
    map.reserve(source.size() + 1);
    qsizetype j = 0;
    // With source "abc" and prepared "ac" the map is 0, 1, 1, 2: the dropped "b" shares the offset
    // of the character after it.
    for (qsizetype i = 0; i < source.size(); ++i) {
        map << static_cast<int>(j);
        if (j < prepared.size() && source.at(i) == prepared.at(j))
            ++j;
    }
    map << static_cast<int>(prepared.size());
    return map;
}

} // namespace

TextRunLayout::TextRunLayout(const QList<Run> &runs, const QFont &font, qreal width, int maxLines)
{
    QString laid;
    QList<QTextLayout::FormatRange> emoji;
    m_runStarts << 0;
    for (const Run &run : runs) {
        // Emoji are looked up in the face of the run's own size and family.
        QFont runFont = font;
        if (run.format.hasProperty(QTextFormat::FontPixelSize))
            runFont.setPixelSize(run.format.intProperty(QTextFormat::FontPixelSize));
        EmojiText::Prepared prepared = EmojiText::prepare(run.text, runFont);
        const int start = static_cast<int>(laid.size());
        for (QTextLayout::FormatRange range : prepared.formats) {
            range.start += start;
            emoji << range;
        }
        // A run without a format of its own is drawn with the painter's pen and the layout's font: no range
        // for it, so the layout has fewer items to resolve.
        if (!prepared.text.isEmpty() && !run.format.properties().isEmpty()) {
            QTextLayout::FormatRange range;
            range.start = start;
            range.length = static_cast<int>(prepared.text.size());
            range.format = run.format;
            m_formats << range;
        }
        m_offsetMaps << droppedCharacterMap(run.text, prepared.text);
        laid += prepared.text;
        m_runStarts << static_cast<int>(laid.size());
    }
    // QTextLayout starts a new line only at U+2028; a typed line break must still break. Same length, so
    // the runs keep their positions.
    for (QChar &c : laid) {
        // In "\r\n" only the \n becomes a break; turning the \r into one as well would add an
        // empty line.
        if (c == QLatin1Char('\n'))
            c = QChar::LineSeparator;
        else if (c == QLatin1Char('\r'))
            c = kRunLayoutZeroWidthSpace;
    }

    auto layout = std::make_shared<QTextLayout>(laid, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    // The emoji ranges go to the layout only, so formats() still returns nothing but the runs' own
    // ranges.
    layout->setFormats(m_formats + emoji);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    qreal y = 0;
    qreal widest = 0;
    for (;;) {
        if (maxLines > 0 && layout->lineCount() == maxLines) {
            const QTextLine last = layout->lineAt(maxLines - 1);
            m_truncated = last.textStart() + last.textLength() < laid.size();
            break;
        }
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max<qreal>(width, 1));
        line.setPosition(QPointF(0, y));
        y += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout->endLayout();
    m_size = QSizeF(std::ceil(widest), std::ceil(y));
    m_layout = std::move(layout);
}

int TextRunLayout::lineCount() const
{
    return m_layout ? m_layout->lineCount() : 0;
}

// An offset outside the run is clamped to its ends. An empty map means nothing was dropped, so the
// offset carries over unchanged.
int TextRunLayout::toLaid(int run, int offset) const
{
    const QList<int> &map = m_offsetMaps.at(run);
    if (map.isEmpty())
        return runStart(run) + std::clamp(offset, 0, runEnd(run) - runStart(run));
    return runStart(run) + map.at(std::clamp<qsizetype>(offset, 0, map.size() - 1));
}

int TextRunLayout::fromLaid(int run, int laidPosition) const
{
    const int local = std::clamp(laidPosition - runStart(run), 0, runEnd(run) - runStart(run));
    const QList<int> &map = m_offsetMaps.at(run);
    if (map.isEmpty())
        return local;
    // Finds the first own offset that maps to this position: in the map 0, 1, 1, 2, position 1
    // gives offset 1, before the dropped character.
    return static_cast<int>(std::lower_bound(map.begin(), map.end(), local) - map.begin());
}

int TextRunLayout::runAt(int laidPosition) const
{
    const int runs = runCount();
    for (int i = 0; i < runs; ++i) {
        // An empty run ends where it starts, so a position on that spot is passed on to the run
        // after it.
        if (laidPosition < runEnd(i))
            return i;
    }
    return runs - 1;
}

QList<QRectF> TextRunLayout::rangeRects(int start, int end) const
{
    QList<QRectF> rects;
    if (!m_layout || start >= end)
        return rects;
    for (int i = 0; i < m_layout->lineCount(); ++i) {
        const QTextLine line = m_layout->lineAt(i);
        const int from = std::max(start, line.textStart());
        const int to = std::min(end, line.textStart() + line.textLength());
        if (from >= to)
            continue;
        // cursorToX may move the position it is given to a valid cursor position, so it gets
        // copies.
        int a = from;
        int b = to;
        const qreal x1 = line.cursorToX(&a);
        const qreal x2 = line.cursorToX(&b);
        // In right-to-left text x2 lies left of x1; the minimum and the absolute difference keep
        // the width positive.
        rects << QRectF(std::min(x1, x2), line.y(), std::abs(x2 - x1), line.height());
    }
    return rects;
}

int TextRunLayout::positionAt(const QPointF &point) const
{
    if (!m_layout || m_layout->lineCount() == 0)
        return 0;
    int index = 0;
    for (int i = 0; i < m_layout->lineCount(); ++i) {
        if (point.y() >= m_layout->lineAt(i).y())
            index = i;
    }
    const QTextLine line = m_layout->lineAt(index);
    // Below the last line the answer is the end of the laid-out text, whatever the x.
    if (point.y() >= line.y() + line.height() && index == m_layout->lineCount() - 1)
        return line.textStart() + line.textLength();
    return line.xToCursor(point.x());
}

void TextRunLayout::draw(QPainter *painter, const QPointF &topLeft,
                         const QList<QTextLayout::FormatRange> &selections) const
{
    if (m_layout)
        m_layout->draw(painter, topLeft, QList<QTextLayout::FormatRange>(selections));
}
