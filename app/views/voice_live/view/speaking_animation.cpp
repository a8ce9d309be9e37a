/*
 * Draws fading rings around a child widget while speaking is on. setSpeaking resets the cycle and
 * starts a chain of one-shot timers: armFrame schedules frame, which advances the elapsed time,
 * repaints the ring area and arms the next. paintEvent derives the rings from that elapsed time
 * through value() and phases().
 */
#include "app/views/voice_live/view/speaking_animation.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "app/utils/ui_clock.h"
#include "app/utils/utils.h"

SpeakingAnimation::SpeakingAnimation(QWidget *child, bool isSpeaking, const QString &borderColor, int size,
                                     QWidget *parent)
    : QWidget(parent), m_child(child), m_size(size), m_color(ringColor(borderColor))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(size + kExtra, size + kExtra);
    if (child) {
        // Changing the parent hides a widget, hence the show() below; from here on the child is
        // deleted with this one.
        child->setParent(this);
        child->setGeometry((width() - size) / 2, (height() - size) / 2, size, size);
        child->show();
    }
    setSpeaking(isSpeaking);
}

QColor SpeakingAnimation::ringColor(const QString &borderColor)
{
    static const QColor blue = QColor::fromRgba(0xFF2196F3);
    if (Utils::isEmpty(borderColor))
        return blue;
    QString hex = borderColor;
    hex.remove(QLatin1Char('#'));
    if (hex.size() != 6)
        return blue;
    bool ok = false;
    const uint rgb = hex.toUInt(&ok, 16);
    // toUInt takes a sign or a "0x" prefix; only six plain digits are a colour.
    const bool plain =
        std::all_of(hex.begin(), hex.end(), [](QChar c) { return std::isxdigit(c.toLatin1()); });
    if (!ok || !plain)
        return blue;
    return QColor::fromRgba(0xFF000000u | rgb);
}

// Each offset delays its ring by that share of a cycle, wrapping negatives up by 1. At v = 0.1 the
// results are 0.1, 0.8, 0.5, 0.3 and 0.1.
std::array<double, 5> SpeakingAnimation::phases(double v)
{
    std::array<double, 5> out{};
    for (std::size_t i = 0; i < kOffsets.size(); ++i) {
        double p = std::fmod(v - kOffsets[i], 1.0);
        if (p < 0)
            p += 1.0;
        // Rounding keeps a whole cycle at 0 rather than a hair below 1.
        if (p >= 1.0 - 1e-9)
            p = 0.0;
        out[i] = p;
    }
    return out;
}

void SpeakingAnimation::setSpeaking(bool speaking)
{
    if (speaking == m_speaking)
        return;
    m_speaking = speaking;
    m_elapsed = std::chrono::milliseconds(0);
    // Must precede armFrame(), which captures the new number. Without it a quick off and on would
    // leave two timer chains running and the cycle at double speed.
    ++m_run;
    if (speaking)
        armFrame();
    update();
}

void SpeakingAnimation::setBorderColor(const QString &borderColor)
{
    const QColor color = ringColor(borderColor);
    // Compares resolved colours, so going from a malformed value to "#2196F3" repaints nothing.
    if (color == m_color)
        return;
    m_color = color;
    if (m_speaking)
        update();
}

double SpeakingAnimation::value() const
{
    return double(m_elapsed.count() % cycle.count()) / double(cycle.count());
}

void SpeakingAnimation::armFrame()
{
    const quint64 run = m_run;
    ui_clock::singleShot(framePeriod, this, [this, run] {
        if (run == m_run && m_speaking)
            frame();
    });
}

void SpeakingAnimation::frame()
{
    m_elapsed += framePeriod;
    // The face inside the innermost ring stays as it is.
    const int inset = 2;
    QRegion rings(rect());
    // With a size of 40 this cuts out a circle 36 wide; the smallest ring's inner edge is 38.5
    // wide, so it is still repainted.
    rings -= QRegion(QRect((width() - m_size) / 2 + inset, (height() - m_size) / 2 + inset,
                           m_size - 2 * inset, m_size - 2 * inset),
                     QRegion::Ellipse);
    update(rings);
    armFrame();
}

void SpeakingAnimation::paintEvent(QPaintEvent *)
{
    if (!m_speaking)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(rect());
    const QPointF centre = QRectF(rect()).center();
    for (double p : phases(value())) {
        QColor c = m_color;
        // The colour's own fade times the ring's.
        c.setAlphaF(float(std::clamp(0.8 * (1.0 - p) * (1.0 - p), 0.0, 1.0)));
        QPen pen(c);
        pen.setWidthF(1.5 + p);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The diameter grows by up to 25 but the box has only 15 to spare, so a ring reaches the
        // edge at p = 0.6, when its opacity is down to about 0.13.
        const double radius = (m_size + 25.0 * p) / 2.0;
        painter.drawEllipse(centre, radius, radius);
    }
}
