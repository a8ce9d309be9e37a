/*
 * Turns a click into one asynchronous question to the owner and shows the answer as an animated
 * heart and count. A left release inside the widget goes through tap() to the runTap() coroutine,
 * which awaits m_ask, settles the liked state and the count, emits answered and then starts the
 * animation. Frames are single shots that re-arm themselves. m_elapsedMs holds the time run and is
 * empty at rest, and paintEvent() picks the still or the animated drawing by it.
 */
#include "app/dynamics/widgets/like_button.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>

#include "app/dynamics/widgets/like_button_painter.h"
#include "app/utils/detached_task.h"
#include "app/utils/ui_clock.h"

LikeButton::LikeButton(Ask ask, QWidget *parent) : QWidget(parent), m_ask(std::move(ask))
{
    setObjectName(QStringLiteral("LikeButton"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void LikeButton::setState(bool liked, long long count)
{
    m_liked = liked;
    m_count = count;
    update();
}

void LikeButton::tap()
{
    // m_busy stays set while runTap() waits for the answer, so a second tap in between is dropped,
    // not queued.
    if (m_busy || !m_ask)
        return;
    startDetached(runTap(), "LikeButton.tap");
}

QCoro::Task<void> LikeButton::runTap()
{
    // The widget can be destroyed while the coroutine is suspended, so no member may be touched
    // after the co_await until this pointer is checked.
    QPointer<LikeButton> self(this);
    m_busy = true;
    const bool before = m_liked;
    const long long countBefore = m_count;
    const bool after = co_await m_ask(before);
    if (!self)
        co_return;
    m_busy = false;
    // If setState() changed m_liked during the wait, the count is left as the owner set it.
    // Otherwise it moves by one: a like on 7 gives 8, and an unlike on 0 stays at 0.
    if (after != before && m_liked == before) {
        // The owner had not shown the change yet.
        m_liked = after;
        m_count = std::max(0LL, m_count + (after ? 1 : -1));
        update();
    }
    emit answered(m_liked);
    // A slot on answered may delete the button, hence the second check. countBefore dates from
    // before the wait, so the roll starts from the old number even when the owner has updated
    // m_count since.
    if (self && after != before)
        startAnimation(countBefore);
}

void LikeButton::startAnimation(long long fromCount)
{
    m_fromCount = fromCount;
    // Without a new number a restart would leave two chains of ticks adding to the same
    // m_elapsedMs, and the animation would run too fast.
    const int run = ++m_animationRun;
    if (m_animationMs <= 0) {
        m_elapsedMs.reset();
        update();
        return;
    }
    m_elapsedMs = 0;
    update();
    ui_clock::singleShot(std::chrono::milliseconds(kFrameMs), this, [this, run] {
        if (run == m_animationRun)
            tick();
    });
}

void LikeButton::tick()
{
    if (!m_elapsedMs)
        return;
    *m_elapsedMs += kFrameMs;
    update();
    // With a length of 1000 and frames of 16, 62 ticks reach 992 and the 63rd reaches 1008, which
    // ends the run. Time is counted in frames, not measured, so late timers stretch the animation.
    if (*m_elapsedMs >= m_animationMs) {
        m_elapsedMs.reset();
        return;
    }
    const int run = m_animationRun;
    ui_clock::singleShot(std::chrono::milliseconds(kFrameMs), this, [this, run] {
        if (run == m_animationRun)
            tick();
    });
}

std::optional<double> LikeButton::heartProgress() const
{
    if (!m_elapsedMs || m_animationMs <= 0)
        return std::nullopt;
    return std::clamp(double(*m_elapsedMs) / m_animationMs, 0.0, 1.0);
}

std::optional<double> LikeButton::countProgress() const
{
    // With a length of 1000 the count rolls while the elapsed time is below 500: at 250 it is half
    // way, the heart only a quarter.
    const int countMs = m_animationMs / 2;
    if (!m_elapsedMs || countMs <= 0 || *m_elapsedMs >= countMs)
        return std::nullopt;
    return std::clamp(double(*m_elapsedMs) / countMs, 0.0, 1.0);
}

double LikeButton::heartScale() const
{
    // Half a sine wave: 1.0 at the start, 1.3 half way and 1.0 again at the end, so the beat stops
    // without a jump.
    const std::optional<double> p = heartProgress();
    if (!p)
        return 1.0;
    // A beat: the heart swells and settles.
    return 1.0 + 0.3 * std::sin(M_PI * *p);
}

QList<LikeButton::DigitPlace> LikeButton::rollingDigits() const
{
    if (!countProgress())
        return {};
    const QString from = LikeButtonPainter::countText(m_fromCount);
    const QString to = LikeButtonPainter::countText(m_count);
    // From 9 to 10 the padded texts are " 9" and "10", so both places move; from 12 to 13 only the
    // last one does. A count of 0 has no text, so 0 to 1 rolls from a space.
    const qsizetype places = std::max(from.size(), to.size());
    const QString a = from.rightJustified(places, QLatin1Char(' '));
    const QString b = to.rightJustified(places, QLatin1Char(' '));
    QList<DigitPlace> out;
    for (qsizetype i = 0; i < places; ++i)
        out.append(DigitPlace{a[i], b[i], a[i] != b[i]});
    return out;
}

void LikeButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor text = palette().color(QPalette::WindowText);
    if (!m_elapsedMs) {
        LikeButtonPainter::paint(painter, rect(), m_liked, m_count, text, text);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF heart = QRectF(LikeButtonPainter::heartRect(rect())).adjusted(2, 2, -2, -2);
    const QPointF centre = heart.center();
    // setSize() keeps the top left corner, so the centre has to be put back for the heart to swell
    // evenly.
    heart.setSize(heart.size() * heartScale());
    heart.moveCenter(centre);
    LikeButtonPainter::paintHeart(painter, heart, m_liked, text);

    painter.setFont(LikeButtonPainter::countFont(painter.font()));
    painter.setPen(text);
    const QRect countBox = LikeButtonPainter::countRect(rect());
    const QList<DigitPlace> places = rollingDigits();
    // The list is empty once the first half is over. A filled list means countProgress() has a
    // value, which the dereference below relies on.
    if (places.isEmpty()) {
        painter.drawText(countBox, Qt::AlignHCenter | Qt::AlignTop, LikeButtonPainter::countText(m_count));
        return;
    }
    // The places side by side, centred; a changed place rolls its old digit up and out and the new one
    // up and in, the others stand still.
    const double p = *countProgress();
    const QFontMetricsF metrics(painter.font());
    const qreal digit = metrics.horizontalAdvance(QLatin1Char('0'));
    const qreal height = metrics.height();
    // QRect::center() rounds down: a box 44 wide from 0 gives 21, and the added 1 makes it the
    // true middle, 22.
    qreal x = countBox.center().x() + 1 - digit * places.size() / 2;
    // Moving digits travel up to one text height out of their cell; the clip keeps them off the
    // heart above.
    painter.setClipRect(countBox.adjusted(0, 0, 0, 2));
    for (const DigitPlace &place : places) {
        const QRectF cell(x, countBox.top(), digit, height);
        if (!place.moves) {
            painter.drawText(cell, Qt::AlignCenter, QString(place.to));
        } else {
            painter.setOpacity(1.0 - p);
            painter.drawText(cell.translated(0, -p * height), Qt::AlignCenter, QString(place.from));
            painter.setOpacity(p);
            painter.drawText(cell.translated(0, (1.0 - p) * height), Qt::AlignCenter, QString(place.to));
            painter.setOpacity(1.0);
        }
        x += digit;
    }
}

void LikeButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt keeps sending mouse events to the pressed widget, so a release after dragging off the
    // button arrives here too and is ignored.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
}
