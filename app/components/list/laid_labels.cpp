/*
 * Keeps shaped texts in a cache keyed by font and text, with the box width added for texts laid
 * out to fit a box. Both measuring and drawing look there first, so a width() call followed by
 * draw() shapes a fitting text once. The cache owns the layouts: a returned reference holds only
 * until a later insertion evicts its entry.
 */
#include "app/components/list/laid_labels.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

LaidLabels::LaidLabels(int maxTexts) : m_laid(maxTexts) {}

const QStaticText &LaidLabels::laid(const QString &key, const QString &text, const QFont &font)
{
    if (QStaticText *known = m_laid.object(key))
        return *known;
    auto *laid = new QStaticText(text);
    // The default format detects markup, so a text with tags would be drawn as rich text.
    laid->setTextFormat(Qt::PlainText);
    laid->setPerformanceHint(QStaticText::AggressiveCaching);
    // Lays the text out now with this font, so size() is right before the first draw.
    laid->prepare(QTransform(), font);
    m_laid.insert(key, laid);
    return *m_laid.object(key);
}

const QStaticText &LaidLabels::label(const QString &text, const QFont &font)
{
    return laid(font.key() + QLatin1Char('\n') + text, text, font);
}

int LaidLabels::width(const QString &text, const QFont &font)
{
    return int(std::ceil(label(text, font).size().width()));
}

void LaidLabels::draw(QPainter *painter, const QRect &box, const QString &text, const QFont &font,
                      const QColor &colour, Qt::Alignment align, bool elide)
{
    if (text.isEmpty())
        return;
    const QString key = font.key() + QLatin1Char('\n') + text;
    const QStaticText *shown = m_laid.object(key);
    // The whole layout is used only if it is already cached and fits. Otherwise the entry for this
    // width is used, even when the text turns out to fit uncut.
    if (elide && !(shown && shown->size().width() <= box.width())) {
        // Cut once for the box's width: the text is shaped to cut it and the cut form laid out, never the
        // whole.
        const QString cutKey =
            font.key() + QLatin1Char('\n') + QString::number(box.width()) + QLatin1Char('\n') + text;
        shown = m_laid.object(cutKey);
        if (!shown)
            shown = &laid(cutKey, QFontMetrics(font).elidedText(text, Qt::ElideRight, box.width()), font);
    } else if (!shown) {
        shown = &laid(key, text, font);
    }
    const QSizeF size = shown->size();
    // QRect::right() and bottom() are the last pixel inside the box, hence the + 1 below: for a
    // box at 10 of width 100, a right-aligned text 30 wide starts at 109 + 1 - 30 = 80.
    qreal x = box.left();
    if (align & Qt::AlignHCenter)
        x = box.left() + (box.width() - size.width()) / 2;
    else if (align & Qt::AlignRight)
        x = box.right() + 1 - size.width();
    qreal y = box.top();
    if (align & Qt::AlignVCenter)
        y = box.top() + (box.height() - size.height()) / 2;
    else if (align & Qt::AlignBottom)
        y = box.bottom() + 1 - size.height();
    painter->setFont(font);
    painter->setPen(colour);
    painter->drawStaticText(QPointF(x, y), *shown);
}
