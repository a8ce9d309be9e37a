/*
 * Turns presses into hearts and batched like counts, and animates the hearts. A press feeds a
 * small state machine made of a tap counter and a like window. Two independent timers run beside
 * it: one ends the tap sequence, the other hands over the counted likes once no new heart has come
 * for a while. A heart is a child widget with its own frame timer; it signals its end, and the
 * gesture widget then forgets it. Moving the pointer too far or destroying the widget hands the
 * likes over early.
 */
#include "app/views/live/view/live_gesture.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>

#include "app/utils/ui_clock.h"

namespace live {

LiveGesture::LiveGesture(QWidget *child, std::function<void()> onAddFavorite,
                         std::function<void()> onSingleTap, std::function<void(std::int64_t)> onSendFavorites,
                         QWidget *parent)
    : QWidget(parent), m_child(child), m_onAddFavorite(std::move(onAddFavorite)),
      m_onSingleTap(std::move(onSingleTap)), m_onSendFavorites(std::move(onSendFavorites))
{
    setObjectName(QStringLiteral("liveGesture"));
    // Reparenting makes this widget the child's owner; resizeEvent then keeps the child at full
    // size.
    if (m_child)
        m_child->setParent(this);
}

// Dropping both contexts first cancels the pending callbacks. The send callback may run from here,
// so whatever it captures has to outlive this widget.
LiveGesture::~LiveGesture()
{
    m_tapTimer.reset();
    m_batchTimer.reset();
    if (m_favoriteCount > 0)
        handOver();
}

void LiveGesture::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_child)
        m_child->setGeometry(rect());
}

void LiveGesture::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_pressPoint = event->position();
    // The tap counts when the button goes down; the release only ends the watch on movement.
    press(event->position());
    event->accept();
}

void LiveGesture::mouseMoveEvent(QMouseEvent *event)
{
    // Travel is the sum of both axes: 5 px across and 4 px down make 9, beyond the limit of 8.
    // Clearing the flag lets one drag cancel only once.
    if (m_pressed && (event->position() - m_pressPoint).manhattanLength() > kMoveSlop) {
        m_pressed = false;
        cancel();
    }
    QWidget::mouseMoveEvent(event);
}

void LiveGesture::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressed = false;
    QWidget::mouseReleaseEvent(event);
}

// The first press arms the 300 ms timer. The second opens the like window, adds a heart and
// replaces that timer with one of 1200 ms. Later presses add hearts without arming it again, so
// the window closes 1200 ms after the second press, however many follow.
void LiveGesture::press(QPointF point)
{
    ++m_taps;
    if (m_taps == 1) {
        armTapTimer(kTapWindow);
    } else if (m_taps == 2) {
        m_window = true;
        addHeart(point);
        armTapTimer(kLikeWindow);
    } else if (m_window) {
        addHeart(point);
    }
}

// Sends the counted likes at once; for a lone first press it also drops the pending single tap.
void LiveGesture::cancel()
{
    handOver();
    resetTaps();
}

void LiveGesture::armTapTimer(std::chrono::milliseconds delay)
{
    // Assigning a new context destroys the old one and with it the pending shot, so at most one
    // tap timer is waiting.
    m_tapTimer = std::make_unique<QObject>();
    ui_clock::singleShot(delay, m_tapTimer.get(), [this] {
        // The end of the like window comes through here too, with two or more taps counted, and
        // then only resets.
        if (m_taps == 1 && !m_window && m_onSingleTap)
            m_onSingleTap();
        resetTaps();
    });
}

void LiveGesture::resetTaps()
{
    m_taps = 0;
    m_window = false;
    // The timer may be the one running this: its context goes once the callback returns.
    if (QObject *timer = m_tapTimer.release())
        timer->deleteLater();
}

// Each new heart restarts the delay: hearts at 0, 400 and 800 ms are handed over together at 1300
// ms.
void LiveGesture::armBatchTimer()
{
    m_batchTimer = std::make_unique<QObject>();
    ui_clock::singleShot(kBatchDelay, m_batchTimer.get(), [this] { handOver(); });
}

void LiveGesture::addHeart(QPointF point)
{
    const std::int64_t id = m_nextId++;
    m_hearts.push_back({id, point});
    auto *icon = new TikTokFavoriteAnimationIcon(id, point, this);
    // The entry is found by id because several hearts can be alive at once and the icon deletes
    // itself after this signal.
    connect(icon, &TikTokFavoriteAnimationIcon::finished, this, [this](std::int64_t gone) {
        std::erase_if(m_hearts, [gone](const Heart &h) { return h.id == gone; });
    });
    icon->show();
    icon->raise();
    ++m_favoriteCount;
    if (m_onAddFavorite)
        m_onAddFavorite();
    armBatchTimer();
}

// The count is cleared only after the callback returns. If it throws, the count stands and joins
// the next batch: 3 unsent likes and 2 new ones go out as 5. Exceptions end here, which the
// destructor relies on.
void LiveGesture::handOver()
{
    if (QObject *timer = m_batchTimer.release())
        timer->deleteLater();
    if (m_favoriteCount == 0)
        return;
    const std::int64_t n = m_favoriteCount;
    qDebug().noquote() << QStringLiteral("发送点赞统计: 点赞数 ") + QString::number(n);
    try {
        if (m_onSendFavorites)
            m_onSendFavorites(n);
        m_favoriteCount = 0;
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("点赞统计接口调用失败: ") + QString::fromUtf8(e.what());
    } catch (...) {
        qDebug().noquote() << QStringLiteral("点赞统计接口调用失败: ") + QStringLiteral("unknown");
    }
}

TikTokFavoriteAnimationIcon::TikTokFavoriteAnimationIcon(std::int64_t id, QPointF point, QWidget *parent)
    : QWidget(parent), m_id(id), m_point(point)
{
    setObjectName(QStringLiteral("liveFavoriteHeart"));
    // Without this a heart still on screen would take the press meant for the next like.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_DeleteOnClose);
    const double r = QRandomGenerator::global()->generateDouble();
    // The random value from 0 to 1 becomes a tilt of up to 18 degrees either way, kept in radians.
    m_angle = (2 * r - 1) * std::numbers::pi / 10;
    // Room for twice the heart's size above its bottom centre and for the tilt.
    setGeometry(int(std::lround(point.x())) - 3 * kSize / 2, int(std::lround(point.y())) - 2 * kSize,
                3 * kSize, 3 * kSize);
    ui_clock::singleShot(kFrame, this, [this] { tick(); });
}

// Shrinks from 1.1 to 1 in the first tenth, holds until 0.8, then grows to 2; at 0.9 the scale is
// 1.5.
double TikTokFavoriteAnimationIcon::scaleAt(double t)
{
    if (t < 0.1)
        return 1.1 - t;
    if (t < 0.8)
        return 1.0;
    return 1 + (t - 0.8) / 0.2;
}

// Rises from 0 to 0.99 in the first tenth, holds, then fades; at 0.9 it is 0.49. The fade would
// pass below zero from 0.998 on, hence the floor.
double TikTokFavoriteAnimationIcon::opacityAt(double t)
{
    if (t < 0.1)
        return 9.9 * t;
    if (t < 0.8)
        return 0.99;
    return std::max(0.0, 0.99 - (t - 0.8) / 0.2);
}

// Progress counts ticks, not measured time: 100 ticks of 16 ms make the full 1600, and late ticks
// stretch the animation instead of skipping frames.
void TikTokFavoriteAnimationIcon::tick()
{
    m_elapsed += kFrame;
    m_t = std::min(1.0, double(m_elapsed.count()) / double(kDuration.count()));
    update();
    if (m_elapsed >= kDuration) {
        // The signal goes out while the icon still exists, and deletion waits for the event loop
        // because this code runs inside the icon itself.
        emit finished(m_id);
        hide();
        deleteLater();
        return;
    }
    ui_clock::singleShot(kFrame, this, [this] { tick(); });
}

void TikTokFavoriteAnimationIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacityAt(m_t));
    // The heart's own box in this widget: 100 px whose centre is the tapped point.
    const QRectF box(kSize, 3 * kSize / 2.0 - kSize / 2.0, kSize, kSize);
    const QPointF bottomCentre(box.center().x(), box.bottom());
    const double scale = scaleAt(m_t);
    // Painter transforms nest, so the tilt written last applies to the heart first, about its
    // centre. The scaling then works from the bottom centre, which makes the heart grow upwards.
    p.translate(bottomCentre);
    p.scale(scale, scale);
    p.translate(-bottomCentre);
    p.translate(box.center());
    p.rotate(m_angle * 180 / std::numbers::pi);
    p.translate(-box.center());

    const double s = kSize;
    QPainterPath heart;
    // The outline runs from the bottom tip over the left lobe to the notch, then over the right
    // lobe back to the tip, in fractions of the box.
    heart.moveTo(box.left() + s * 0.5, box.top() + s * 0.9);
    heart.cubicTo(box.left() + s * 0.1, box.top() + s * 0.62, box.left(), box.top() + s * 0.4,
                  box.left() + s * 0.05, box.top() + s * 0.27);
    heart.cubicTo(box.left() + s * 0.12, box.top() + s * 0.08, box.left() + s * 0.4, box.top() + s * 0.05,
                  box.left() + s * 0.5, box.top() + s * 0.25);
    heart.cubicTo(box.left() + s * 0.6, box.top() + s * 0.05, box.left() + s * 0.88, box.top() + s * 0.08,
                  box.left() + s * 0.95, box.top() + s * 0.27);
    heart.cubicTo(box.left() + s, box.top() + s * 0.4, box.left() + s * 0.9, box.top() + s * 0.62,
                  box.left() + s * 0.5, box.top() + s * 0.9);
    QRadialGradient gradient(box.topLeft() + QPointF(s / 3, s / 3), s / 2);
    gradient.setColorAt(0, QColor(239, 111, 111));
    gradient.setColorAt(1, QColor(240, 62, 62));
    p.fillPath(heart, gradient);
}

} // namespace live
