#include "runner/app_icon.h"

#include <QApplication>
#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>

namespace app_icon {
namespace {

// The artwork on a 256-unit canvas: a blue rounded square with a white speech bubble holding three dots.
// Drawn with paths rather than loaded from a vector file, which would cost start-up time for parsing.
void paintArtwork(QPainter &painter)
{
    QLinearGradient background(QPointF(8, 8), QPointF(248, 248));
    background.setColorAt(0, QColor(0x3D, 0x8B, 0xFF));
    background.setColorAt(1, QColor(0x1F, 0x5F, 0xD6));
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(QRectF(8, 8, 240, 240), 56, 56);

    QPainterPath bubble(QPointF(128, 52));
    bubble.cubicTo(79.4, 52, 40, 83.8, 40, 123);
    bubble.cubicTo(40, 145.4, 52.9, 165.4, 73, 178.4);
    bubble.lineTo(66, 210);
    bubble.lineTo(104.6, 189.7);
    bubble.cubicTo(112, 191.3, 119.9, 192.1, 128, 192.1);
    bubble.cubicTo(176.6, 192.1, 216, 160.3, 216, 121.1);
    bubble.cubicTo(216, 81.9, 176.6, 52, 128, 52);
    bubble.closeSubpath();
    painter.setBrush(Qt::white);
    painter.drawPath(bubble);

    painter.setBrush(QColor(0x1F, 0x5F, 0xD6));
    for (const qreal x : {92.0, 128.0, 164.0})
        painter.drawEllipse(QPointF(x, 123), 12, 12);
}

// The program icon draws the artwork at the size asked for when it is asked for, and keeps nothing: the six
// sizes drawn ahead and kept as pixmaps held 0.35 MB for the life of the process, which the window manager
// and the tray read once.
class ArtworkIconEngine : public QIconEngine {
public:
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int side = qMin(size.width(), size.height());
        return QSize(side, side);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        const QImage image = imageAt(actualSize(size, mode, state).width());
        if (image.isNull())
            return QPixmap();
        QPixmap pixmap = QPixmap::fromImage(image);
        // Disabled and selected looks come from the style, as for an icon made of pixmaps.
        if (mode != QIcon::Normal && mode != QIcon::Active && qobject_cast<QApplication *>(qApp)) {
            QStyleOption option;
            option.palette = QApplication::palette();
            const QPixmap styled = QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
            if (!styled.isNull())
                pixmap = styled;
        }
        return pixmap;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const QSize side = actualSize(rect.size(), mode, state);
        const QRect target(rect.x() + (rect.width() - side.width()) / 2,
                           rect.y() + (rect.height() - side.height()) / 2, side.width(), side.height());
        painter->drawPixmap(target, pixmap(side, mode, state));
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const int size : kSizes)
            sizes.append(QSize(size, size));
        return sizes;
    }

    QIconEngine *clone() const override { return new ArtworkIconEngine; }
    QString key() const override { return QStringLiteral("telvi-artwork"); }
};

} // namespace

QImage imageAt(int size)
{
    if (size <= 0)
        return QImage();
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return QImage();
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.scale(size / 256.0, size / 256.0);
    paintArtwork(painter);
    painter.end();
    return image;
}

QIcon programIcon()
{
    return QIcon(new ArtworkIconEngine);
}

} // namespace app_icon
