/*
 * Draws a spinner whose only moving part is m_head, the index of the brightest tick. The timer
 * calls step(), which advances the head and requests a repaint, and paintEvent() derives the
 * opacity of each tick from its distance behind the head. Stopping the timer keeps the head, so
 * the spinner resumes where it stood.
 */
#include "app/components/list/load_more_footer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "app/styles/f_style.h"

namespace {
// Opacities from the tick furthest behind the head to the head itself.
constexpr int kTrailAlphas[LoadMoreFooter::tickCount] = {47, 47, 47, 47, 72, 97, 122, 147};
constexpr double kPi = 3.141592653589793;
} // namespace

QColor LoadMoreFooter::tickColor()
{
    return QColor(0x99, 0x99, 0x99);
}

QColor LoadMoreFooter::backgroundColor()
{
    return FStyle::primaryColorBackgroundColor();
}

LoadMoreFooter::LoadMoreFooter(QWidget *parent) : QWidget(parent)
{
    // Qt does not erase the background first, so paintEvent() must go on filling the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_timer.setInterval(defaultFrameIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &LoadMoreFooter::step);
}

LoadMoreFooter::~LoadMoreFooter() = default;

void LoadMoreFooter::setAnimating(bool animating)
{
    // Starting a running timer would restart its interval and delay the next step.
    if (animating == m_timer.isActive())
        return;
    if (animating)
        m_timer.start();
    else
        m_timer.stop();
}

void LoadMoreFooter::setFrameInterval(int ms)
{
    // An interval of 0 would fire on every pass of the event loop.
    m_timer.setInterval(std::max(1, ms));
}

void LoadMoreFooter::step()
{
    m_head = (m_head + 1) % tickCount;
    update();
}

int LoadMoreFooter::tickAlpha(int i) const
{
    // The head is the last of the trail; ticks behind it fade.
    const int behind = ((m_head - i) % tickCount + tickCount) % tickCount;
    // The remainder above is made positive because C++ keeps the sign: for head 2 and tick 5, -3
    // becomes 5 places behind, entry 2, opacity 47. The head itself gets the last entry, 147.
    return kTrailAlphas[tickCount - 1 - behind];
}

void LoadMoreFooter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), backgroundColor());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const double tickWidth = indicatorRadius / 4.0;
    for (int i = 0; i < tickCount; ++i) {
        QColor color = tickColor();
        color.setAlpha(tickAlpha(i));
        QPen pen(color, tickWidth);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // The y axis points down, so tick 0 is at the top and tick 2, at 90 degrees, on the right.
        const double angle = 2.0 * kPi * i / tickCount;
        const double dx = std::sin(angle);
        const double dy = -std::cos(angle);
        const double inner = indicatorRadius * 0.5;
        // The round cap adds half the pen width: with radius 10 the line ends at 8.75 and the cap
        // reaches 10.
        const double outer = indicatorRadius - tickWidth / 2.0;
        painter.drawLine(QPointF(dx * inner, dy * inner), QPointF(dx * outer, dy * outer));
    }
}
