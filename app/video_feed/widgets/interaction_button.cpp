/*
 * Shows an icon over a text and turns a left-button release inside its bounds into clicked().
 * Scaled icons are shared between buttons through QPixmapCache, keyed by icon name and screen
 * ratio.
 */
#include "app/video_feed/widgets/interaction_button.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPixmapCache>
#include <QVBoxLayout>

namespace {
constexpr int kIconSize = 36;
} // namespace

InteractionButton::InteractionButton(const QString &icon, const QString &label, QWidget *parent)
    : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_image = new QLabel(this);
    m_image->setFixedSize(kIconSize, kIconSize);
    m_image->setAlignment(Qt::AlignCenter);
    m_label = new QLabel(this);
    m_label->setAlignment(Qt::AlignHCenter);
    m_label->setStyleSheet(QStringLiteral("color: white; font-size: 12px;"));
    layout->addWidget(m_image, 0, Qt::AlignHCenter);
    layout->addWidget(m_label, 0, Qt::AlignHCenter);
    setIcon(icon);
    setLabel(label);
}

void InteractionButton::setIcon(const QString &icon)
{
    // A null pixmap has cache key 0, so the same name is skipped only once a picture is really
    // shown.
    if (icon == m_icon && m_image->pixmap().cacheKey() != 0)
        return;
    m_icon = icon;
    const qreal ratio = devicePixelRatioF();
    // The few icons are read and scaled once, not on every page that shows one.
    const QString key = QStringLiteral("interaction:%1@%2").arg(icon).arg(ratio);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        // Scaled in device pixels: at ratio 2 the picture fits 72 by 72 pixels, and setting the
        // ratio afterwards makes it draw at 36.
        pixmap =
            QPixmap(QLatin1Char(':') + icon)
                .scaled(QSize(kIconSize, kIconSize) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        pixmap.setDevicePixelRatio(ratio);
        QPixmapCache::insert(key, pixmap);
    }
    m_image->setPixmap(pixmap);
}

void InteractionButton::setLabel(const QString &label)
{
    m_label->setText(label);
}

QString InteractionButton::label() const
{
    return m_label->text();
}

void InteractionButton::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press keeps it from reaching the page below and brings the matching release
    // here.
    event->accept();
}

void InteractionButton::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // Letting go outside the button cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}
