#pragma once

#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "app/styles/emoji_text.h"

// One line, cut with an ellipsis when it does not fit (emoji in colour); text() stays whole. The text is
// plain, whatever it looks like.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

    // The whole text's width as drawn (an emoji in the colour face is wider than a plain glyph).
    QSize sizeHint() const override
    {
        const QMargins m = contentsMargins();
        const QSize plain = QLabel::sizeHint();
        const int width = int(std::ceil(EmojiText::horizontalAdvance(font(), text()))) + m.left() + m.right();
        return QSize(std::max(width, 0), plain.height());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        const QString shown = EmojiText::elidedText(font(), text(), Qt::ElideRight, contentsRect().width());
        EmojiText::draw(painter, contentsRect(), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                        shown);
    }
};
