/*
 * Steps through a movie's frames with one-shot timers and leaves the drawing to svga_renderer.
 * play() shows frame 0 and calls scheduleNext(), whose callback moves m_frame on, asks for a
 * repaint and schedules the step after it. paintEvent() reads just m_movie and m_frame, so it can
 * run at any time.
 */
#include "app/components/svga/svga_player_widget.h"

#include <QPainter>

#include <chrono>
#include <cmath>

#include "app/components/svga/svga_renderer.h"
#include "app/utils/ui_clock.h"

SvgaPlayerWidget::SvgaPlayerWidget(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

SvgaPlayerWidget::~SvgaPlayerWidget() = default;

void SvgaPlayerWidget::setMovie(const SvgaMovie &movie)
{
    // The pending step goes first, or it would move m_frame on in the new movie.
    cancelTimers();
    m_animating = false;
    m_movie = movie;
    m_frame = -1;
    update();
}

void SvgaPlayerWidget::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void SvgaPlayerWidget::play()
{
    cancelTimers();
    if (m_movie.isNull()) {
        m_animating = false;
        return;
    }
    m_animating = true;
    m_frame = 0;
    update();
    emit frameShown(0);
    scheduleNext();
}

void SvgaPlayerWidget::stop()
{
    cancelTimers();
    m_animating = false;
}

void SvgaPlayerWidget::clear()
{
    stop();
    m_movie = SvgaMovie();
    m_frame = -1;
    update();
}

void SvgaPlayerWidget::cancelTimers()
{
    delete m_ticket;
    m_ticket = nullptr;
}

void SvgaPlayerWidget::scheduleNext()
{
    // Frame k is due at k/fps from the start; the steps are rounded so their sum stays exact.
    const double fps = m_movie.fps();
    // At 30 fps the frames fall at 0, 33, 67 and 100 ms, so the steps are 33, 34 and 33.
    const auto at = [fps](int k) { return std::llround(k * 1000.0 / fps); };
    const std::chrono::milliseconds step(at(m_frame + 1) - at(m_frame));
    m_ticket = new QObject(this);
    ui_clock::singleShot(step, m_ticket, [this] {
        // Deleted later because the callback bound to it is still running.
        m_ticket->deleteLater();
        m_ticket = nullptr;
        if (m_frame + 1 >= m_movie.frameCount()) {
            // Cleared before the signal, so a slot sees a finished player. m_frame keeps the last
            // frame on screen.
            m_animating = false;
            emit completed();
            return;
        }
        ++m_frame;
        update();
        emit frameShown(m_frame);
        scheduleNext();
    });
}

void SvgaPlayerWidget::paintEvent(QPaintEvent *)
{
    if (m_frame < 0 || m_movie.isNull())
        return;
    QPainter painter(this);
    svga_renderer::paintFrame(painter, m_movie, m_frame, QRectF(rect()), m_alignment);
}
