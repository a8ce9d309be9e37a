/*
 * Shows one picture centred in the widget, with a scale and an offset that user input changes. The
 * constructor obtains the image from the cache or from disk, and both routes end in setImage,
 * which returns the view to its fitted state. Wheel steps go through setScale, which keeps the
 * scale within limits derived from the widget and image sizes; mouse handlers pan above the fitted
 * scale and otherwise report taps or swipes. paintEvent combines scale and offset into the target
 * rectangle.
 */
#include "app/components/zoomable_image_view.h"

#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>

#include "app/components/cached_network_image.h"
#include "app/components/image_cache.h"
#include "app/utils/detached_task.h"
#include "app/utils/oss_image_util.h"
#include "app/utils/other_utils.h"

namespace {

constexpr int kViewerWidth = 2048;
constexpr int kViewerQuality = 82;
// A press that moves less than this is a tap.
constexpr qreal kTapSlop = 6;
// A horizontal drag longer than this turns the page.
constexpr qreal kSwipeDistance = 60;

// The view may be destroyed while the load is suspended, and `done` dereferences it without
// checking, so the check after the await must stay. A load that throws leaves the image null,
// which setImage records as a failure.
QCoro::Task<void> loadNetwork(QPointer<ZoomableImageView> view, QString url, std::function<void(QImage)> done)
{
    QImage image;
    try {
        image = co_await ImageCache::instance().load(url);
    } catch (const std::exception &) {
    }
    if (view)
        done(image);
}

} // namespace

ZoomableImageView::ZoomableImageView(const QString &source, bool allowBelowFit, QWidget *parent)
    : QWidget(parent), m_source(source), m_allowBelowFit(allowBelowFit)
{
    if (OtherUtils::isNetworkImage(source)) {
        // Plain http only from this machine, as every picture a peer names.
        if (OtherUtils::peerPicture(source).isEmpty()) {
            // Here and for local files, `loaded` is emitted inside the constructor, before a
            // caller can connect; isLoaded() and hasFailed() give the outcome afterwards.
            setImage(QImage());
            return;
        }
        m_requested = OssImageUtil::convertUrl(source, kViewerWidth, kViewerQuality);
        QPointer<ZoomableImageView> self(this);
        startDetached(loadNetwork(self, m_requested, [self](QImage image) { self->setImage(image); }),
                      "image viewer load");
    } else {
        QImageReader reader(source);
        // Applies the orientation stored in the file's metadata, without which many camera photos
        // would appear rotated.
        reader.setAutoTransform(true);
        setImage(reader.read());
    }
}

void ZoomableImageView::setImage(const QImage &image)
{
    m_image = image;
    m_failed = image.isNull();
    m_userZoomed = false;
    // fitScale() reads m_image, so the image must be assigned first.
    m_scale = fitScale();
    m_offset = {};
    update();
    emit loaded();
}

qreal ZoomableImageView::fitScale() const
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return 1;
    // The smaller ratio keeps both sides inside: a 1600x900 image in an 800x600 view gives
    // min(0.5, 0.667) = 0.5. coverScale takes 0.667 instead, making the maximum about 1.33.
    return qMin(qreal(width()) / m_image.width(), qreal(height()) / m_image.height());
}

qreal ZoomableImageView::coverScale() const
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return 1;
    return qMax(qreal(width()) / m_image.width(), qreal(height()) / m_image.height());
}

qreal ZoomableImageView::minScale() const
{
    return m_allowBelowFit ? fitScale() / 2 : fitScale();
}

qreal ZoomableImageView::maxScale() const
{
    return coverScale() * 2;
}

void ZoomableImageView::setScale(qreal scale)
{
    // The limits cannot cross, because the cover scale is at least the fit scale. At or below the
    // fit scale the offset is dropped, which recentres the picture.
    m_scale = qBound(minScale(), scale, maxScale());
    m_userZoomed = true;
    if (m_scale <= fitScale())
        m_offset = {};
    update();
}

void ZoomableImageView::resizeEvent(QResizeEvent *)
{
    // Both limits depend on the widget's size, so a scale chosen by the user is kept but clamped
    // again, while an untouched picture is refitted.
    if (!m_userZoomed)
        m_scale = fitScale();
    else
        m_scale = qBound(minScale(), m_scale, maxScale());
}

void ZoomableImageView::wheelEvent(QWheelEvent *event)
{
    const qreal steps = event->angleDelta().y() / 120.0;
    // Zoom is multiplicative, so one notch in and one notch out cancel unless a limit intervenes;
    // a half notch of 60 gives 1.15 to the power 0.5.
    if (steps != 0)
        setScale(m_scale * std::pow(1.15, steps));
    event->accept();
}

void ZoomableImageView::mousePressEvent(QMouseEvent *event)
{
    m_pressed = true;
    m_dragged = false;
    m_pressPos = event->position();
    m_pressOffset = m_offset;
}

void ZoomableImageView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const QPointF delta = event->position() - m_pressPos;
    // Stays set until the next press, so returning to the starting point does not turn a drag into
    // a tap. The distance is |x| + |y|: 4 across and 3 down counts as 7, a drag.
    if (delta.manhattanLength() > kTapSlop)
        m_dragged = true;
    if (m_scale > fitScale()) {
        m_offset = m_pressOffset + delta;
        update();
        event->accept();
    }
}

void ZoomableImageView::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasTap = m_pressed && !m_dragged;
    m_pressed = false;
    if (wasTap) {
        emit tapped();
        return;
    }
    const qreal dx = event->position().x() - m_pressPos.x();
    // Above the fit scale the same gesture pans, so it must not turn the page. Moving 80 left
    // gives dx = -80 and emits +1.
    if (m_scale <= fitScale() && qAbs(dx) >= kSwipeDistance)
        emit swiped(dx < 0 ? 1 : -1);
}

void ZoomableImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_image.isNull()) {
        // A null image that has not failed is still loading, and nothing is drawn for it.
        if (m_failed)
            CachedNetworkImage::brokenImageIcon()(painter, rect());
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF drawn = QSizeF(m_image.size()) * m_scale;
    const QRectF target(QPointF(width() / 2.0 - drawn.width() / 2 + m_offset.x(),
                                height() / 2.0 - drawn.height() / 2 + m_offset.y()),
                        drawn);
    painter.drawImage(target, m_image);
}
