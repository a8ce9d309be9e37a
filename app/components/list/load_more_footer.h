#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

// The load-more footer of every list: a spinning activity indicator (eight ticks round a centre, the
// brightest one going round) on the light primary background colour. The list view shows it after the
// last row while more data may come and hides it at the end of the data.
//
// The indicator moves one tick per step(); a timer calls it every frameInterval() while animating.
// Tests call step() themselves.
class LoadMoreFooter : public QWidget {
    Q_OBJECT
public:
    static constexpr int tickCount = 8;
    static constexpr int indicatorRadius = 10;
    // One round of the ticks per second.
    static constexpr int defaultFrameIntervalMs = 1000 / tickCount;

    static QColor tickColor();
    static QColor backgroundColor();

    explicit LoadMoreFooter(QWidget *parent = nullptr);
    ~LoadMoreFooter() override;

    void setAnimating(bool animating);
    bool isAnimating() const { return m_timer.isActive(); }
    void setFrameInterval(int ms);
    int frameInterval() const { return m_timer.interval(); }
    // Moves the brightest tick one place clockwise.
    void step();
    // The brightest tick, 0 at twelve o'clock, counting clockwise.
    int headTick() const { return m_head; }
    // The opacity (0..255) of tick `i` at the current head.
    int tickAlpha(int i) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer m_timer;
    int m_head = 0;
};
