/*
 * Draws a ring of dots whose sizes follow one sine wave, each dot a twelfth of a cycle behind the
 * one before it. A looping animation moves m_progress from 0 to 1 and asks for a repaint, and
 * paintEvent() works out every dot from that single value.
 */
#include "app/components/spin_kit_circle.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace {
// Degrees to radians as the spinner has always computed it.
constexpr double kRadiansPerDegree = 0.0174533;
constexpr double kSpinnerTwoPi = 6.283185307179586;
} // namespace

DelayTween::DelayTween(double begin, double end, double delay) : m_begin(begin), m_end(end), m_delay(delay) {}

double DelayTween::lerp(double t) const
{
    // The sine's range of -1 to 1 becomes 0 to 1. With no delay, t = 0.25 gives sine 1 and so
    // m_end, while t = 0.75 gives -1 and so m_begin.
    const double f = (std::sin((t - m_delay) * kSpinnerTwoPi) + 1.0) / 2.0;
    return m_begin + (m_end - m_begin) * f;
}

SpinKitCircle::SpinKitCircle(QColor color, int size, int durationMs, QWidget *parent)
    : QWidget(parent), m_color(color), m_size(size)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_controller = new QVariantAnimation(this);
    m_controller->setStartValue(0.0);
    m_controller->setEndValue(1.0);
    m_controller->setDuration(durationMs);
    m_controller->setLoopCount(-1); // repeats forward, never reversing
    connect(m_controller, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toDouble();
        update();
    });
    // The animation starts with the widget and loops until setProgress() stops it or the widget,
    // its parent, is destroyed.
    m_controller->start();
}

SpinKitCircle::~SpinKitCircle() = default;

QSize SpinKitCircle::sizeHint() const
{
    return QSize(m_size, m_size);
}

double SpinKitCircle::progress() const
{
    return m_progress;
}

void SpinKitCircle::setProgress(double t)
{
    // Stopped first, or the next tick would overwrite the value set here.
    m_controller->stop();
    // Wraps any value into one cycle: 1.25 becomes 0.25 and -0.25 becomes 0.75.
    m_progress = t - std::floor(t);
    update();
}

bool SpinKitCircle::isRunning() const
{
    return m_controller->state() == QAbstractAnimation::Running;
}

double SpinKitCircle::dotScale(int i) const
{
    // At progress 0.25, dot 0 is at full size, dots 3 and 9 are at half and dot 6 has vanished.
    return DelayTween(0.0, 1.0, i / double(dotCount)).evaluate(m_progress);
}

QPointF SpinKitCircle::dotCenter(int i) const
{
    // The box sits centred in the widget; each dot starts at the centre of the box's lower right
    // quarter and is turned about the box centre by 30° per index.
    const QPointF boxCenter(width() / 2.0, height() / 2.0);
    const double angle = 30.0 * i * kRadiansPerDegree;
    // At size 24 both offsets are 6, so dot 0 lies 6 right of and 6 below the centre. As y grows
    // downwards, the turn is clockwise: dot 3, at 90°, lies 6 left and 6 below.
    const double dx = m_size / 4.0;
    const double dy = m_size / 4.0;
    return boxCenter +
           QPointF(dx * std::cos(angle) - dy * std::sin(angle), dx * std::sin(angle) + dy * std::cos(angle));
}

void SpinKitCircle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    for (int i = 0; i < dotCount; ++i) {
        const double r = dotDiameter() * dotScale(i) / 2.0;
        // At the bottom of the wave the radius reaches zero and there is nothing to draw.
        if (r <= 0.0)
            continue;
        painter.drawEllipse(dotCenter(i), r, r);
    }
}
