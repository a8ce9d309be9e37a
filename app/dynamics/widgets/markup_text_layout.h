#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

#include "app/components/text_run_layout.h"
#include "app/dynamics/utils/markup_span.h"

class QPainter;

// A marked-up text laid out for a width: its spans (MySpecialTextSpanBuilder) as plain runs on the shared
// text layout, the hit areas of the tappable tokens, and the map between offsets of the shown text and of
// the raw text. A token moves as a whole: an offset inside its shown text goes to one of its edges, so a
// selection always takes whole tokens. Cheap to copy. Coordinates are relative to the text's top-left.
class SpecialTextLayout {
public:
    // Where an offset inside a token goes.
    enum class Snap { start, end, nearest };

    struct HitArea {
        int span = -1;
        // One rectangle per line the token runs over.
        QList<QRectF> rects;
    };

    SpecialTextLayout() = default;
    // At most `maxLines` lines when positive.
    SpecialTextLayout(QList<SpecialTextSpan> spans, const SpecialTextStyle &style, qreal width,
                      const QFont &baseFont = QFont(), int maxLines = 0);
    // Builds the spans of `raw` first.
    static SpecialTextLayout of(const QString &raw, const SpecialTextStyle &style, qreal width,
                                const QFont &baseFont = QFont(), int maxLines = 0);

    // The pixel size of one of the app's text sizes (10 to 20) with the user's font offset.
    static qreal pixelSizeOf(int size);
    // The pixel size of `size` in `style`: as given when the style is fixed, else as pixelSizeOf.
    static qreal pixelSizeIn(const SpecialTextStyle &style, int size);

    bool isNull() const { return m_layout.isNull(); }
    const QList<SpecialTextSpan> &spans() const { return m_spans; }
    QSizeF size() const { return m_layout.size(); }
    int lineCount() const { return m_layout.lineCount(); }
    bool truncated() const { return m_layout.truncated(); }
    const QList<HitArea> &hitAreas() const { return m_hitAreas; }
    // The concatenated shown texts.
    QString shownText() const;
    int rawLength() const;

    // The index of the tappable span under `point`, or none.
    std::optional<int> tappableSpanAt(const QPointF &point) const;

    int shownToRaw(int shownOffset, Snap snap) const;
    // A raw offset inside a token gives the token's shown start.
    int rawToShown(int rawOffset) const;
    // The raw offset nearest to `point`.
    int rawPositionAt(const QPointF &point, Snap snap) const;
    // The rectangles of the raw range, per line.
    QList<QRectF> rawRangeRects(int rawStart, int rawEnd) const;

    // Draws the text, the raw range [selectionStart, selectionEnd) highlighted when not empty.
    void draw(QPainter *painter, const QPointF &topLeft, int selectionStart = 0, int selectionEnd = 0,
              const QColor &selectionBackground = QColor(),
              const QColor &selectionForeground = QColor()) const;

private:
    // The span and the offset in its shown text of a shown offset.
    std::pair<int, int> spanOfShown(int shownOffset) const;
    int laidOfRaw(int rawOffset) const;

    QList<SpecialTextSpan> m_spans;
    QList<int> m_shownStarts;
    TextRunLayout m_layout;
    QList<HitArea> m_hitAreas;
    QColor m_color;
};
