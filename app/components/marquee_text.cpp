/*
 * Scrolls a line of text by computing its position from a clock instead of moving it step by step.
 * Changes of text, font, size or speed lead to relayout(), which compares the text with the
 * widget's width and starts, adjusts or stops the loop. The loop is held as a start value, a start
 * time and a duration, from which value() derives the progress and paintEvent() the places of both
 * copies. The frame timer runs only to trigger repaints.
 */
#include "app/components/marquee_text.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/styles/emoji_text.h"

namespace {

MarqueeText::Clock steadyClock()
{
    // The timer is shared by the lambda, so copies of the clock all count from the same start.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return std::int64_t(timer->elapsed()); };
}

} // namespace

MarqueeText::MarqueeText(const QString &text, double speed, QWidget *parent)
    : QWidget(parent), m_text(text), m_speed(speed), m_clock(steadyClock())
{
    // The width is left to the parent layout; a long text must scroll inside the space it gets,
    // not widen the page.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setAccessibleName(m_text);
    m_frames.setInterval(kFrameMs);
    connect(&m_frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void MarqueeText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(m_text);
    updateGeometry();
    relayout();
    update();
}

void MarqueeText::setSpeed(double speed)
{
    m_speed = speed;
    // The next layout applies it; a running loop keeps its pace until the distance changes.
    relayout();
}

void MarqueeText::restart()
{
    // Cleared first, so that relayout() cannot take the early return in updateAnimation() for an
    // unchanged distance. This also makes a changed speed take effect.
    m_running = false;
    m_frames.stop();
    m_lastDistance = 0;
    m_durationMs = 0;
    m_startValue = 0;
    m_startedAt = now();
    relayout();
    update();
}

void MarqueeText::setClock(Clock clock)
{
    // Read with the old clock before it is replaced: the two clocks may count from different
    // starts, so the loop is anchored anew at the same progress.
    const double current = value();
    m_clock = clock ? std::move(clock) : steadyClock();
    m_startValue = current;
    m_startedAt = now();
}

std::int64_t MarqueeText::now() const
{
    return m_clock();
}

int MarqueeText::loopDurationFor(double distance, double speed)
{
    const double s = speed > 0 ? speed : 1.0;
    // For example, 340 px at 28 px/s is 12142.86 ms and gives 12143, while 14 px would take 500 ms
    // and is raised to 1000.
    const double ms = std::round(distance / s * 1000.0); // std::round: halves away from zero
    return int(std::clamp(ms, double(kMinLoopMs), double(kMaxLoopMs)));
}

double MarqueeText::value() const
{
    if (!m_running || m_durationMs <= 0)
        return 0.0;
    const double elapsed = double(now() - m_startedAt);
    const double v = m_startValue + elapsed / double(m_durationMs);
    // Keeps the fraction only, so the loop wraps without a timer having to notice: a start of 0.9
    // plus a quarter loop is 1.15 and reads as 0.15.
    return v - std::floor(v);
}

double MarqueeText::firstCopyX() const
{
    return m_running ? -value() * m_lastDistance : 0.0;
}

double MarqueeText::secondCopyX() const
{
    return m_running ? m_lastDistance - value() * m_lastDistance : 0.0;
}

int MarqueeText::textWidth() const
{
    return int(std::ceil(EmojiText::horizontalAdvance(font(), m_text)));
}

QSize MarqueeText::sizeHint() const
{
    return QSize(textWidth(), int(std::ceil(QFontMetricsF(font()).height())));
}

QSize MarqueeText::minimumSizeHint() const
{
    return QSize(0, sizeHint().height());
}

void MarqueeText::relayout()
{
    const int tw = textWidth();
    // In a widget 300 px wide, a text of 300 px stands still and one of 301 px scrolls over a
    // distance of 341. The distance does not depend on the width, so a resize leaves a running
    // loop alone.
    if (tw > width())
        updateAnimation(double(tw + kGap));
    else
        stopAnimation();
}

void MarqueeText::updateAnimation(double distance)
{
    if (std::abs(distance - m_lastDistance) < 0.5 && m_running)
        return;
    // The loop goes on from where it is, at the new pace.
    const double current = value();
    // From here on value() would mix the new duration with the old start time, which is why the
    // progress was read above. For a loop that was not running it is 0.
    m_lastDistance = distance;
    m_durationMs = loopDurationFor(distance, m_speed);
    m_startValue = current;
    m_startedAt = now();
    m_running = true;
    // While hidden the loop counts as running but has no timer; showEvent() starts it.
    if (isVisible())
        m_frames.start();
}

void MarqueeText::stopAnimation()
{
    if (!m_running)
        return;
    m_running = false;
    m_startValue = 0;
    m_frames.stop();
    update();
}

void MarqueeText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setClipRect(rect());
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(font());
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    // Announcements and names carry emoji: drawn in colour, as everywhere else.
    if (!m_running) {
        EmojiText::draw(painter, rect(), flags, m_text);
        return;
    }
    const int tw = textWidth();
    // The clock is read once for both copies, so they stay exactly one distance apart. Halfway
    // through a distance of 340 they stand at -170 and 170.
    const double first = firstCopyX();
    EmojiText::draw(painter, QRectF(first, 0, tw, height()), flags, m_text);
    EmojiText::draw(painter, QRectF(first + m_lastDistance, 0, tw, height()), flags, m_text);
}

void MarqueeText::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void MarqueeText::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        relayout();
    }
}

void MarqueeText::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    relayout();
    // relayout() returns early when the distance is unchanged, so the timer that hideEvent()
    // stopped has to be started here.
    if (m_running)
        m_frames.start();
}

void MarqueeText::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Nothing to draw while hidden; the position keeps following the clock.
    m_frames.stop();
}
