/*
 * Draws a puck whose arc is computed at paint time from the pull progress, the refreshing flag and
 * the spin phase. Setters and step() only change that state and call update(); paintEvent() then
 * asks puckRect(), arcStartDegrees() and arcSweepDegrees() for the geometry. The timer runs only
 * between setRefreshing(true) and setRefreshing(false).
 */
#include "app/components/list/refresh_header.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "app/styles/f_style.h"

namespace {
constexpr double kRefreshTwoPi = 6.283185307179586;
// The arc while pulling: at most three quarters of the circle, reached at the threshold.
constexpr double kMaxPullSweep = 270.0;
// The spinning arc breathes between these sweeps while it turns twice per cycle.
constexpr double kMinSpinSweep = 20.0;
constexpr double kMaxSpinSweep = 270.0;
constexpr double kTurnsPerCycle = 2.0;
} // namespace

QColor RefreshHeader::indicatorColor()
{
    return QColor(0x00, 0x63, 0xFF);
}

QColor RefreshHeader::puckColor()
{
    return FStyle::primaryColorBackgroundColor();
}

RefreshHeader::RefreshHeader(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    m_timer.setInterval(defaultFrameIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &RefreshHeader::step);
}

RefreshHeader::~RefreshHeader() = default;

void RefreshHeader::setPullProgress(double progress)
{
    // Values above 1 are kept for pullProgress(); arcSweepDegrees() caps them when drawing.
    m_pullProgress = std::max(0.0, progress);
    update();
}

void RefreshHeader::setRefreshing(bool refreshing)
{
    // Without this return, a repeated call would restart a running spin from phase 0.
    if (m_refreshing == refreshing)
        return;
    m_refreshing = refreshing;
    m_phase = 0.0;
    if (refreshing)
        m_timer.start();
    else
        m_timer.stop();
    update();
}

void RefreshHeader::setFrameInterval(int ms)
{
    m_timer.setInterval(std::max(1, ms));
}

void RefreshHeader::step()
{
    m_phase += double(m_timer.interval()) / spinCycleMs;
    // Keeps the phase in [0, 1), even when one interval spans several cycles.
    m_phase -= std::floor(m_phase);
    update();
}

double RefreshHeader::arcStartDegrees() const
{
    if (!m_refreshing)
        return 90.0;
    // Whole turns per cycle make the wrap seamless: phase 1 would give 90 - 720, the same angle as
    // phase 0.
    return 90.0 - 360.0 * kTurnsPerCycle * m_phase;
}

double RefreshHeader::arcSweepDegrees() const
{
    if (!m_refreshing)
        return -kMaxPullSweep * std::min(1.0, m_pullProgress);
    // Runs 0, 1, 0 over a cycle, so the sweep is -20 at phase 0 and -270 at 0.5; negative means
    // clockwise.
    const double breath = 0.5 - 0.5 * std::cos(kRefreshTwoPi * m_phase);
    return -(kMinSpinSweep + (kMaxSpinSweep - kMinSpinSweep) * breath);
}

QRectF RefreshHeader::puckRect() const
{
    const double left = (width() - puckDiameter) / 2.0;
    // Negative while the widget is shorter than 48, which clips the puck's top: height 40 gives
    // -8.
    const double top = height() - puckMargin - puckDiameter;
    return QRectF(left, top, puckDiameter, puckDiameter);
}

void RefreshHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF puck = puckRect();

    // A soft shadow under the puck so it reads above the rows.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(puck.translated(0, 1.5).adjusted(-0.5, -0.5, 0.5, 0.5));
    painter.setBrush(puckColor());
    painter.drawEllipse(puck);

    const double sweep = arcSweepDegrees();
    if (std::abs(sweep) < 0.5)
        return;
    QPen pen(indicatorColor(), arcWidth);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF arc(puck.center().x() - arcDiameter / 2.0, puck.center().y() - arcDiameter / 2.0,
                     arcDiameter, arcDiameter);
    // drawArc() takes sixteenths of a degree, so 90 becomes 1440.
    painter.drawArc(arc, int(std::lround(arcStartDegrees() * 16)), int(std::lround(sweep * 16)));
}
