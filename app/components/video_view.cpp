/*
 * Paints the latest picture of a shared frame source over the whole widget. The source's signal
 * only schedules an update; paintEvent then reads the picture and stretches the part chosen by
 * coverSourceRect() to the full size.
 */
#include "app/components/video_view.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <utility>

#include "engine/services/media_video_frames.h"

VideoView::VideoView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

VideoView::~VideoView() = default;

void VideoView::setSource(std::shared_ptr<MediaVideoFrames> source)
{
    if (source == m_source)
        return;
    // The old source is shared and may live on elsewhere; left connected, it would keep repainting
    // this view.
    QObject::disconnect(m_frameConnection);
    m_source = std::move(source);
    if (m_source)
        m_frameConnection =
            connect(m_source.get(), &MediaVideoFrames::frameChanged, this, qOverload<>(&QWidget::update));
    update();
}

QRectF VideoView::coverSourceRect(const QSizeF &frame, const QSizeF &box)
{
    if (frame.isEmpty() || box.isEmpty())
        return {};
    // The larger of the two scales fills both sides; what sticks out on the other side is cut evenly.
    const qreal scale = std::max(box.width() / frame.width(), box.height() / frame.height());
    // For a 1920x1080 picture in a 300x300 box the scale is 300/1080, the shown part 1080x1080,
    // and 420 pixels fall away on the left and right.
    const QSizeF shown(box.width() / scale, box.height() / scale);
    return {QPointF((frame.width() - shown.width()) / 2, (frame.height() - shown.height()) / 2), shown};
}

void VideoView::paintEvent(QPaintEvent *)
{
    if (!m_source || m_source->frame().isNull())
        return;
    const QImage &frame = m_source->frame();
    const QRectF source = coverSourceRect(frame.size(), size());
    if (source.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_source->isMirrored()) {
        // Flipping alone would put the picture at negative x; the shift by the width brings it
        // back into view.
        painter.translate(width(), 0);
        painter.scale(-1, 1);
    }
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(size())), frame, source);
}
