/*
 * Lets the user pick a rectangle of a picture by dragging a frame or one of its corners. The frame
 * is held in picture pixels in m_crop; imageArea() and cropOnScreen() map it to widget coordinates
 * for painting and hit testing, and toImage() maps mouse positions back. A press records what was
 * grabbed and the frame at that moment, each move derives a new frame from that record and hands
 * it to setCropRect(), and a release ends the drag.
 */
#include "app/components/image_cropper.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {
constexpr double kHandleRadius = 12.0;
}

ImageCropper::ImageCropper(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("imageCropper"));
    // Without tracking, Qt sends move events only while a button is down, and the cursor would not
    // change on hover.
    setMouseTracking(true);
    setMinimumSize(120, 120);
}

bool ImageCropper::setImageData(const QByteArray &bytes)
{
    QImage image;
    if (!image.loadFromData(bytes)) {
        // A failed decode also drops the previous picture and its frame, and listeners receive an
        // empty rectangle.
        setImage(QImage());
        return false;
    }
    setImage(image);
    return true;
}

void ImageCropper::setImage(const QImage &image)
{
    m_image = image;
    if (image.isNull()) {
        m_crop = QRect();
    } else {
        // A picture of 1000 x 500 gives a frame of 800 x 400 at (100, 50).
        const QSize s = image.size() * 0.8;
        m_crop = QRect(QPoint((image.width() - s.width()) / 2, (image.height() - s.height()) / 2), s);
    }
    emit cropRectChanged(m_crop);
    update();
}

void ImageCropper::setCropRect(const QRect &rect)
{
    if (m_image.isNull())
        return;
    // A corner dragged past the opposite one gives a negative width or height, which normalized()
    // turns round before the clip to the picture. The size is checked after the clip; a frame that
    // is too small is dropped, so the old one stays and no signal goes out.
    QRect r = rect.normalized().intersected(m_image.rect());
    if (r.width() < minimumCropSide || r.height() < minimumCropSide)
        return;
    m_crop = r;
    emit cropRectChanged(m_crop);
    update();
}

QRectF ImageCropper::imageArea() const
{
    if (m_image.isNull())
        return QRectF();
    // In a 400 x 300 widget a 1000 x 500 picture becomes 400 x 200 and sits at (0, 50), with bars
    // above and below.
    const QSizeF scaled = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
}

QRectF ImageCropper::cropOnScreen() const
{
    const QRectF area = imageArea();
    if (area.isEmpty())
        return QRectF();
    // One factor serves both axes because the aspect ratio is kept. With 400 / 1000 = 0.4 and the
    // picture at (0, 50), a frame of 800 x 400 at (100, 50) appears as 320 x 160 at (40, 70).
    const double k = area.width() / m_image.width();
    return QRectF(area.topLeft() + QPointF(m_crop.x() * k, m_crop.y() * k), QSizeF(m_crop.size()) * k);
}

QPointF ImageCropper::toImage(const QPointF &p) const
{
    const QRectF area = imageArea();
    // The inverse of the factor in cropOnScreen(). The area must not be empty, as its width is the
    // divisor.
    const double k = m_image.width() / area.width();
    return (p - area.topLeft()) * k;
}

ImageCropper::Drag ImageCropper::hitTest(const QPointF &p) const
{
    const QRectF r = cropOnScreen();
    // Corners are tested before the inside, so a press just within the frame near a corner resizes
    // instead of moving. Where the circles of a small frame overlap, the first corner tested wins.
    const auto near = [&](const QPointF &corner) { return QLineF(p, corner).length() <= kHandleRadius; };
    if (near(r.topLeft()))
        return Drag::topLeft;
    if (near(r.topRight()))
        return Drag::topRight;
    if (near(r.bottomLeft()))
        return Drag::bottomLeft;
    if (near(r.bottomRight()))
        return Drag::bottomRight;
    return r.contains(p) ? Drag::move : Drag::none;
}

void ImageCropper::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(rect(), Qt::black);
    if (m_image.isNull())
        return;
    p.drawImage(imageArea(), m_image);
    const QRectF crop = cropOnScreen();
    QPainterPath shade;
    shade.addRect(imageArea());
    QPainterPath hole;
    hole.addRect(crop);
    // Cutting the frame out of the shade leaves the chosen part at full brightness.
    p.fillPath(shade.subtracted(hole), QColor(0, 0, 0, 0x99));
    p.setPen(QPen(Qt::white, 1.5));
    p.drawRect(crop);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::white);
    for (const QPointF &c : {crop.topLeft(), crop.topRight(), crop.bottomLeft(), crop.bottomRight()})
        p.drawEllipse(c, 5, 5);
}

void ImageCropper::mousePressEvent(QMouseEvent *event)
{
    if (m_image.isNull() || event->button() != Qt::LeftButton)
        return;
    m_drag = hitTest(event->position());
    m_dragStart = event->position();
    // Moves are computed from this copy, not from the last frame, so rounding does not add up over
    // a long drag.
    m_cropAtDragStart = m_crop;
}

void ImageCropper::mouseMoveEvent(QMouseEvent *event)
{
    if (m_drag == Drag::none) {
        const Drag over = hitTest(event->position());
        setCursor(over == Drag::move                                   ? Qt::SizeAllCursor
                  : over == Drag::topLeft || over == Drag::bottomRight ? Qt::SizeFDiagCursor
                  : over == Drag::none                                 ? Qt::ArrowCursor
                                                                       : Qt::SizeBDiagCursor);
        return;
    }
    // Subtracting two mapped points cancels the picture's offset and leaves only the scale: at 2.5
    // picture pixels per widget pixel, a drag of 40 moves the frame by 100.
    const QPointF d = toImage(event->position()) - toImage(m_dragStart);
    const int dx = qRound(d.x());
    const int dy = qRound(d.y());
    QRect r = m_cropAtDragStart;
    switch (m_drag) {
    case Drag::move:
        // The shift is limited here because the clip in setCropRect() would shrink the frame at an
        // edge instead of stopping it. QRect::right() is left + width - 1, so a frame from 100 to
        // 899 in a picture 1000 wide can shift by -100 to 100.
        r.translate(std::clamp(dx, -r.left(), m_image.width() - 1 - r.right()),
                    std::clamp(dy, -r.top(), m_image.height() - 1 - r.bottom()));
        break;
    case Drag::topLeft:
        r.setTopLeft(r.topLeft() + QPoint(dx, dy));
        break;
    case Drag::topRight:
        r.setTopRight(r.topRight() + QPoint(dx, dy));
        break;
    case Drag::bottomLeft:
        r.setBottomLeft(r.bottomLeft() + QPoint(dx, dy));
        break;
    case Drag::bottomRight:
        r.setBottomRight(r.bottomRight() + QPoint(dx, dy));
        break;
    case Drag::none:
        break;
    }
    setCropRect(r);
}

void ImageCropper::mouseReleaseEvent(QMouseEvent *)
{
    m_drag = Drag::none;
}
