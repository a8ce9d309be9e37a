#pragma once

#include <QWidget>

#include "app/components/svga/svga_movie.h"

// Plays a movie once over whatever lies below it: frame 0 at once, then each next frame 1/fps later on
// ui_clock, and completed() one frame length after the last frame was shown. The view box is fitted into
// the widget, aspect kept. It takes no mouse or keyboard input; events go to the views below.
class SvgaPlayerWidget : public QWidget {
    Q_OBJECT
public:
    explicit SvgaPlayerWidget(QWidget *parent = nullptr);
    ~SvgaPlayerWidget() override;

    // The movie to play next; showing nothing until play().
    void setMovie(const SvgaMovie &movie);
    const SvgaMovie &movie() const { return m_movie; }
    // Where the fitted view box sits inside the widget (centred by default).
    void setAlignment(Qt::Alignment alignment);

    // Plays the movie from frame 0 (again, when it was playing).
    void play();
    // Stops where it is; the current frame stays on screen and completed() does not follow.
    void stop();
    // Stops and drops the movie: nothing is drawn.
    void clear();

    bool isAnimating() const { return m_animating; }
    // The frame on screen, -1 when none.
    int currentFrame() const { return m_frame; }

signals:
    // The movie played to its end (once per play()).
    void completed();
    // A new frame is on screen (tests and benchmarks follow the frames through it).
    void frameShown(int frame);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void scheduleNext();
    void cancelTimers();

    SvgaMovie m_movie;
    Qt::Alignment m_alignment = Qt::AlignCenter;
    bool m_animating = false;
    int m_frame = -1;
    // The pending frame step is bound to it; dropping it cancels the step.
    QObject *m_ticket = nullptr;
};
