/*
 * Loads a picture by address through the shared image cache and paints it, with a placeholder
 * while waiting and an error picture on failure. A change of address or decode size starts a new
 * load and raises a generation number; a finished load is accepted only if its number is still the
 * current one. State changes repaint the widget and are signalled. Once loaded, an optional fade
 * blends from the placeholder to the picture, and the paint code reads state, opacity and image
 * together.
 */
#include "app/components/cached_network_image.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVariantAnimation>

#include "app/components/image_cache.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "engine/process_state.h"

namespace {

// Code may change the shared fade time, for example to 0, so the reset puts it back to 120 ms.
PROCESS_STATE_RESET("CachedNetworkImage", [] { CachedNetworkImage::fadeDurationMs = 120; });

// Arguments are taken by value because the coroutine outlives the call that started it. A standard
// exception from the cache becomes ok = false, and the callback is skipped if the view was deleted
// during the wait.
QCoro::Task<void> loadInto(QPointer<CachedNetworkImage> view, QString url, QSize decodeSize,
                           std::function<void(bool ok, QImage image)> done)
{
    QImage image;
    bool ok = false;
    try {
        image = co_await ImageCache::instance().load(url, decodeSize);
        ok = true;
    } catch (const std::exception &) {
        ok = false;
    }
    if (view)
        done(ok, image);
}

} // namespace

CachedNetworkImage::CachedNetworkImage(QWidget *parent) : QWidget(parent)
{
    m_placeholder = greyBox();
    m_error = brokenImageIcon();
    m_fade = new QVariantAnimation(this);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    // Each animation step only stores the opacity and asks for a repaint; the blending is done in
    // paintEvent.
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_opacity = value.toReal();
        update();
    });
}

CachedNetworkImage::Painter CachedNetworkImage::greyBox()
{
    // The colour is looked up at paint time, so a theme change shows at the next repaint.
    return [](QPainter &painter, const QRect &box) { painter.fillRect(box, placeholderColor()); };
}

QColor CachedNetworkImage::placeholderColor()
{
    return ThemeManager::currentOrFallbackTheme().dark ? QColor(0x3A, 0x3A, 0x3A) : QColor(0xEE, 0xEE, 0xEE);
}

CachedNetworkImage::Painter CachedNetworkImage::brokenImageIcon()
{
    return [](QPainter &painter, const QRect &box) {
        // The icon is never larger than 24 pixels: a 48 x 30 box gives 24, a 12 x 40 box gives 12.
        // A box without area draws nothing.
        const int side = qMin(24, qMin(box.width(), box.height()));
        if (side <= 0)
            return;
        // A picture torn in two: the frame's upper part with a sun and its lower part with a hill, a
        // zigzag gap between them. Drawn on a 24 x 24 grid and scaled to the box.
        QPainterPath upper;
        upper.moveTo(3, 10);
        upper.lineTo(3, 3);
        upper.lineTo(21, 3);
        upper.lineTo(21, 8);
        upper.lineTo(17.5, 11);
        upper.lineTo(13.5, 7.5);
        upper.lineTo(9.5, 11);
        upper.lineTo(6, 7.5);
        upper.closeSubpath();
        QPainterPath lower;
        lower.moveTo(3, 15);
        lower.lineTo(6, 12.5);
        lower.lineTo(9.5, 16);
        lower.lineTo(13.5, 12.5);
        lower.lineTo(17.5, 16);
        lower.lineTo(21, 13);
        lower.lineTo(21, 21);
        lower.lineTo(3, 21);
        lower.closeSubpath();
        QPainterPath hill;
        hill.moveTo(5.5, 19.5);
        hill.lineTo(10, 17.5);
        hill.lineTo(13, 18.7);
        hill.lineTo(16, 17);
        hill.lineTo(18.5, 19.5);

        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(box.center().x() + 0.5 - side / 2.0, box.center().y() + 0.5 - side / 2.0);
        // Scales the pen as well: at side 12 the factor is 0.5, and the 1.6 wide line becomes 0.8.
        painter.scale(side / 24.0, side / 24.0);
        QPen pen(brokenImageColor(), 1.6);
        pen.setJoinStyle(Qt::RoundJoin);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(upper);
        painter.drawPath(lower);
        painter.drawPath(hill);
        // The brush is set only now, for the sun; set earlier, it would fill the three paths
        // instead of leaving outlines.
        painter.setBrush(brokenImageColor());
        painter.drawEllipse(QPointF(7.5, 6.2), 1.1, 1.1);
        painter.restore();
    };
}

// The same address is skipped even after a failure, so setting it again does not retry. In the
// empty state it goes through, so that an empty address can reach the failed state.
void CachedNetworkImage::setUrl(const QString &url)
{
    if (url == m_url && m_state != State::empty)
        return;
    m_url = url;
    reload();
}

// The size is part of the load, so a change loads again; without an address it is only kept for
// later.
void CachedNetworkImage::setDecodeSize(QSize size)
{
    if (size == m_decodeSize)
        return;
    m_decodeSize = size;
    if (!m_url.isEmpty())
        reload();
}

void CachedNetworkImage::setFit(Fit fit)
{
    m_fit = fit;
    update();
}

void CachedNetworkImage::setCornerRadius(qreal radius)
{
    m_radius = radius;
    update();
}

void CachedNetworkImage::setPaintScale(qreal scale)
{
    m_paintScale = scale;
    update();
}

void CachedNetworkImage::setPlaceholder(Painter painter)
{
    m_placeholder = std::move(painter);
    update();
}

void CachedNetworkImage::setErrorWidget(Painter painter)
{
    m_error = std::move(painter);
    update();
}

// Listeners run inside this call, so the image and the opacity must be set before it.
void CachedNetworkImage::setState(State state)
{
    m_state = state;
    update();
    emit stateChanged(state);
}

void CachedNetworkImage::reload()
{
    // Older loads are not cancelled, only outdated: if load 1 ends after load 2 has started, it
    // finds 2 here and its result is dropped.
    const quint64 generation = ++m_generation;
    m_image = QImage();
    // A fade stopped halfway leaves a partial opacity. It goes back to 1, or the next picture
    // would stay half transparent when fading is off.
    m_fade->stop();
    m_opacity = 1;
    // An empty address counts as a failure and never reaches the cache.
    if (m_url.isEmpty()) {
        setState(State::failed);
        return;
    }
    setState(State::loading);
    QPointer<CachedNetworkImage> self(this);
    startDetached(loadInto(self, m_url, m_decodeSize,
                           [self, generation](bool ok, QImage image) {
                               if (!self || self->m_generation != generation)
                                   return; // a newer address took over meanwhile
                               if (!ok) {
                                   self->setState(State::failed);
                                   return;
                               }
                               self->m_image = image;
                               // With a duration of 0 the opacity stays at the 1 set by reload,
                               // and the picture appears at once.
                               if (fadeDurationMs > 0) {
                                   self->m_opacity = 0;
                                   self->m_fade->setDuration(fadeDurationMs);
                                   self->m_fade->start();
                               }
                               self->setState(State::loaded);
                           }),
                  "network image load");
}

void CachedNetworkImage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect box = rect();
    // The clip is set before anything is drawn, so it rounds the placeholder and the error picture
    // too.
    if (m_radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(box), m_radius, m_radius);
        painter.setClipPath(clip);
    }
    if (m_state == State::failed) {
        if (m_error)
            m_error(painter, box);
        return;
    }
    if (m_state != State::loaded || m_opacity < 1) {
        if (m_placeholder) {
            // During the fade the two opacities add up to 1: with the picture at 0.25, the
            // placeholder is drawn at 0.75.
            painter.setOpacity(m_state == State::loaded ? 1 - m_opacity : 1);
            m_placeholder(painter, box);
            painter.setOpacity(1);
        }
    }
    if (m_state != State::loaded || m_image.isNull())
        return;
    const QSizeF imageSize = m_image.size();
    // A 200 x 100 picture in a 100 x 100 box becomes 200 x 100 with cover, its sides cut off, and
    // 100 x 50 otherwise.
    QSizeF drawn = imageSize.scaled(QSizeF(box.size()), m_fit == Fit::cover ? Qt::KeepAspectRatioByExpanding
                                                                            : Qt::KeepAspectRatio);
    // Applied after the fit and around the same centre: a scale of 2 turns 100 x 50 into 200 x
    // 100.
    drawn *= m_paintScale;
    const QRectF target(box.center().x() + 0.5 - drawn.width() / 2,
                        box.center().y() + 0.5 - drawn.height() / 2, drawn.width(), drawn.height());
    painter.setOpacity(m_opacity);
    painter.drawImage(target, m_image);
}
