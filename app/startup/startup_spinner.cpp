/*
 * Draws a three-quarter arc whose angle comes from an endless animation. Showing the widget starts
 * the animation and hiding it stops it, so a hidden spinner asks for no repaints.
 */
#include "app/startup/startup_spinner.h"

#include <QPainter>
#include <QVariantAnimation>

StartupSpinner::StartupSpinner(QWidget *parent) : QWidget(parent), m_rotation(new QVariantAnimation(this))
{
    setFixedSize(kSize, kSize);
    m_rotation->setStartValue(0.0);
    m_rotation->setEndValue(360.0);
    m_rotation->setDuration(1333);
    m_rotation->setLoopCount(-1);
    connect(m_rotation, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

bool StartupSpinner::isSpinning() const
{
    return m_rotation->state() == QAbstractAnimation::Running;
}

void StartupSpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_rotation->start();
}

void StartupSpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_rotation->stop();
}

void StartupSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::Highlight), kStrokeWidth);
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    // The pen straddles its path, so half its width is taken off each side: 22 - 2 × 1 leaves a
    // box of 20.
    const qreal inset = kStrokeWidth / 2;
    const QRectF arc = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // drawArc() counts sixteenths of a degree, counter-clockwise when positive; the minus turns
    // the arc clockwise, so 90 degrees becomes -1440.
    const int start = static_cast<int>(-m_rotation->currentValue().toDouble() * 16);
    painter.drawArc(arc, start, 270 * 16);
}
