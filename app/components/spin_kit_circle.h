#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

// A tween over [begin, end] that is delayed by a fraction of the cycle: its value at animation
// value t is begin + (end - begin) * (sin((t - delay) * 2π) + 1) / 2.
class DelayTween {
public:
    DelayTween(double begin, double end, double delay);
    double lerp(double t) const;
    double evaluate(double animationValue) const { return lerp(animationValue); }

private:
    double m_begin;
    double m_end;
    double m_delay;
};

// The small spinner of the load indicators: twelve dots on a circle growing and vanishing in a
// wave that runs round once per cycle.
class SpinKitCircle : public QWidget {
    Q_OBJECT
public:
    static constexpr int dotCount = 12;

    explicit SpinKitCircle(QColor color = QColor(0x99, 0x99, 0x99), int size = 24, int durationMs = 1200,
                           QWidget *parent = nullptr);
    ~SpinKitCircle() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The cycle position in [0, 1).
    double progress() const;
    // Tests drive the cycle directly.
    void setProgress(double t);
    bool isRunning() const;
    // Scale (0..1) and centre of dot i at the current progress, in the widget's coordinates.
    double dotScale(int i) const;
    QPointF dotCenter(int i) const;
    double dotDiameter() const { return m_size * 0.15; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    int m_size;
    QVariantAnimation *m_controller = nullptr;
    double m_progress = 0.0;
};
