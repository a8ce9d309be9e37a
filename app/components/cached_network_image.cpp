#include "app/components/cached_network_image.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyle>
#include <QVariantAnimation>

#include "app/components/image_cache.h"
#include "app/utils/detached_task.h"

namespace {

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
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_opacity = value.toReal();
        update();
    });
}

CachedNetworkImage::Painter CachedNetworkImage::greyBox()
{
    return [](QPainter &painter, const QRect &box) { painter.fillRect(box, QColor(0xEE, 0xEE, 0xEE)); };
}

CachedNetworkImage::Painter CachedNetworkImage::brokenImageIcon()
{
    return [](QPainter &painter, const QRect &box) {
        const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
        const int side = qMin(24, qMin(box.width(), box.height()));
        const QRect target(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
        icon.paint(&painter, target);
    };
}

void CachedNetworkImage::setUrl(const QString &url)
{
    if (url == m_url && m_state != State::empty)
        return;
    m_url = url;
    reload();
}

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

void CachedNetworkImage::setState(State state)
{
    m_state = state;
    update();
    emit stateChanged(state);
}

void CachedNetworkImage::reload()
{
    const quint64 generation = ++m_generation;
    m_image = QImage();
    m_fade->stop();
    m_opacity = 1;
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
            painter.setOpacity(m_state == State::loaded ? 1 - m_opacity : 1);
            m_placeholder(painter, box);
            painter.setOpacity(1);
        }
    }
    if (m_state != State::loaded || m_image.isNull())
        return;
    const QSizeF imageSize = m_image.size();
    QSizeF drawn = imageSize.scaled(QSizeF(box.size()), m_fit == Fit::cover ? Qt::KeepAspectRatioByExpanding
                                                                            : Qt::KeepAspectRatio);
    drawn *= m_paintScale;
    const QRectF target(box.center().x() + 0.5 - drawn.width() / 2,
                        box.center().y() + 0.5 - drawn.height() / 2, drawn.width(), drawn.height());
    painter.setOpacity(m_opacity);
    painter.drawImage(target, m_image);
}
