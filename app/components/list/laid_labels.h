#pragma once

#include <QCache>
#include <QStaticText>
#include <QString>
#include <Qt>

class QColor;
class QFont;
class QPainter;
class QRect;

// The one-line texts of painted rows laid out once and drawn from that layout: a row measures a text and then
// draws it, and a scroll draws the same texts again, so each is shaped once instead of at every measure, cut
// and draw. A text cut with an ellipsis to its box is kept cut. At most `maxTexts` are kept; the longest
// unused go first.
class LaidLabels {
public:
    explicit LaidLabels(int maxTexts = 4000);

    const QStaticText &label(const QString &text, const QFont &font);
    // The text's advance in whole pixels.
    int width(const QString &text, const QFont &font);
    // `text` on one line in `box` as `align` places it; wider than the box, cut with an ellipsis when
    // `elide`.
    void draw(QPainter *painter, const QRect &box, const QString &text, const QFont &font,
              const QColor &colour, Qt::Alignment align, bool elide = true);

private:
    const QStaticText &laid(const QString &key, const QString &text, const QFont &font);

    QCache<QString, QStaticText> m_laid;
};
