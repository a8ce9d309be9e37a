#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

// The pull-to-refresh header of every list: a round puck in the light primary background colour with a
// material-style arc in the accent blue. While the list is pulled the arc grows with the pull; while the
// list refreshes it spins. It lies over the top of the list and lets clicks through.
//
// The spin advances one frame per step(); a timer calls it every frameInterval() while refreshing.
// Tests call step() themselves.
class RefreshHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int puckDiameter = 40;
    static constexpr int arcDiameter = 22;
    static constexpr double arcWidth = 2.5;
    // Room below the puck when it rests.
    static constexpr int puckMargin = 8;
    static constexpr int defaultFrameIntervalMs = 16;
    // One full head-and-tail cycle of the spinning arc.
    static constexpr int spinCycleMs = 1333;

    static QColor indicatorColor();
    static QColor puckColor();

    explicit RefreshHeader(QWidget *parent = nullptr);
    ~RefreshHeader() override;

    // How far the pull has come towards the refresh threshold (0..1 and beyond).
    void setPullProgress(double progress);
    double pullProgress() const { return m_pullProgress; }
    void setRefreshing(bool refreshing);
    bool isRefreshing() const { return m_refreshing; }

    void setFrameInterval(int ms);
    int frameInterval() const { return m_timer.interval(); }
    bool isAnimating() const { return m_timer.isActive(); }
    // Advances the spin by one frame interval.
    void step();
    // The spin's position within its cycle, 0..1.
    double phase() const { return m_phase; }
    // The arc drawn now: start angle and sweep in degrees (Qt's convention: counter-clockwise from 3
    // o'clock).
    double arcStartDegrees() const;
    double arcSweepDegrees() const;
    // Where the puck sits in this widget: bottom-aligned, so it slides down with the pull.
    QRectF puckRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer m_timer;
    double m_pullProgress = 0.0;
    double m_phase = 0.0;
    bool m_refreshing = false;
};
