/*
 * Draws a player's newest frame without keeping a copy: a frame signal only asks for a repaint,
 * and painting fetches the frame from the player again. The flag for a seen frame starts over when
 * the player changes and decides when firstFrame goes out.
 */
#include "app/components/video_surface.h"

#include <QPainter>

#include "app/components/video_player.h"

VideoSurface::VideoSurface(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void VideoSurface::setPlayer(VideoPlayer *player)
{
    if (m_player == player)
        return;
    if (m_player)
        disconnect(m_player, nullptr, this, nullptr);
    m_player = player;
    m_hasFrame = false;
    if (player) {
        connect(player, &VideoPlayer::frameChanged, this, &VideoSurface::onFrame);
        // A frame that is already there counts as seen, so the next onFrame() emits no firstFrame.
        if (!player->currentFrame().isNull())
            m_hasFrame = true;
    }
    update();
}

void VideoSurface::setFillsBackground(bool fills)
{
    m_fills = fills;
    // The attribute promises Qt that paintEvent covers every pixel. Without the fill that does not
    // hold before a frame, and what lies beneath has to be drawn first.
    setAttribute(Qt::WA_OpaquePaintEvent, fills);
    update();
}

void VideoSurface::onFrame()
{
    const bool first = !m_hasFrame;
    m_hasFrame = m_player && !m_player->currentFrame().isNull();
    update();
    if (first && m_hasFrame)
        emit firstFrame();
}

QRect VideoSurface::frameRect() const
{
    const QImage frame = m_player ? m_player->currentFrame() : QImage();
    if (frame.isNull() || rect().isEmpty())
        return {};
    // A 1920x1080 frame in a 400x400 widget becomes 400x225 and starts at y 87.
    const QSize fitted = frame.size().scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void VideoSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QImage frame = m_player ? m_player->currentFrame() : QImage();
    if (m_fills || !frame.isNull())
        painter.fillRect(rect(), Qt::black);
    if (frame.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(frameRect(), frame);
}
