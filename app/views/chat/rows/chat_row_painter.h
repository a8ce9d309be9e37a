#pragma once

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

#include "app/views/chat/rows/chat_row_model.h"

class QPainter;

// Paints a row view-model. Pictures come from `images` (null while a picture is not there yet: the
// painter draws a quiet placeholder); everything else is drawn here.
class ChatRowPainter {
public:
    // (element, decode size in device pixels) -> the picture, or a null image.
    using ImageSource = std::function<QImage(const chat_rows::Element &element, const QSize &decodeSize)>;

    static void paint(QPainter &painter, const chat_rows::RowViewModel &vm, const QPointF &origin,
                      const ImageSource &images, const QRect &pressed = QRect(), bool dark = false);
    static void paintIcon(QPainter &painter, const QString &name, const QRectF &rect, const QColor &color);
};
