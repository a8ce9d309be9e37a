#pragma once

#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTextCharFormat>
#include <QTextLayout>

#include <memory>

class QPainter;

// Runs of plain text, each in its own character format, laid out on QTextLayout for a width: the one text
// layout of the painted rich texts (chat messages, post bodies and comments). The text is never read as
// markup or HTML. Emoji are set in the colour face, a typed line break breaks the line, and a line may
// break inside a word when the word is wider than the line.
//
// Cheap to copy: the laid-out lines are shared and never change. Positions are in the laid-out text, which
// may be shorter than the runs (EmojiText drops U+FE0F inside emoji); runStart and toLaid map between them.
class TextRunLayout {
public:
    struct Run {
        QString text;
        QTextCharFormat format;
    };

    TextRunLayout() = default;
    // `font` gives the family and the size of runs whose format names none. At most `maxLines` lines are
    // laid out when it is positive.
    TextRunLayout(const QList<Run> &runs, const QFont &font, qreal width, int maxLines = 0);

    bool isNull() const { return !m_layout; }
    // Width of the longest line and the height of the laid-out lines.
    QSizeF size() const { return m_size; }
    int lineCount() const;
    // More text follows the last line (only when the line count was bounded).
    bool truncated() const { return m_truncated; }
    // One range per non-empty run that has a format (a run without one takes the painter's pen).
    const QList<QTextLayout::FormatRange> &formats() const { return m_formats; }

    int runCount() const { return static_cast<int>(m_runStarts.size()) - 1; }
    // Where run `i` begins and ends in the laid-out text.
    int runStart(int i) const { return m_runStarts.at(i); }
    int runEnd(int i) const { return m_runStarts.at(i + 1); }
    // Offset `offset` of run `run`'s own text as a laid-out position, and back.
    int toLaid(int run, int offset) const;
    int fromLaid(int run, int laidPosition) const;
    // The run holding a laid-out position (the last run for the end).
    int runAt(int laidPosition) const;

    // One rectangle per line for the laid-out range [start, end).
    QList<QRectF> rangeRects(int start, int end) const;
    // The laid-out cursor position nearest to `point` (relative to the text's top-left corner).
    int positionAt(const QPointF &point) const;

    void draw(QPainter *painter, const QPointF &topLeft,
              const QList<QTextLayout::FormatRange> &selections = {}) const;

private:
    std::shared_ptr<QTextLayout> m_layout;
    QList<QTextLayout::FormatRange> m_formats;
    QList<int> m_runStarts;
    // Per run: laid-out offset of each of the run's own offsets, when the two differ (else empty).
    QList<QList<int>> m_offsetMaps;
    QSizeF m_size;
    bool m_truncated = false;
};
