#pragma once

#include <QLabel>
#include <QPainter>

#include "app/styles/emoji_text.h"

// One line, cut with an ellipsis when it does not fit (emoji in colour); text() stays whole.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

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
