/*
 * Builds the shared tab style sheet from theme colours and paints the icons in code, so that they
 * can take any colour. Nothing is cached: each call to icon paints a new pixmap.
 */
#include "app/dynamics/utils/people_tabs.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>

#include "app/theme/app_theme.h"
#include "app/theme/theme_constants.h"

namespace people_tabs {

QString styleSheet(const AppTheme &theme)
{
    return QStringLiteral(
               "QTabBar::tab { border: none; background: transparent; color: #999999;"
               " padding: 10px 12px; font-size: 15px; }"
               "QTabBar::tab:selected { color: %1; font-weight: bold; border-bottom: 3px solid %2; }")
        .arg(theme.onSurface.name(), theme_constants::accentColor.name());
}

QIcon icon(Icon kind, const QColor &colour)
{
    // The pixmap has 40 by 40 device pixels, but because the ratio is set before the painter
    // starts, the coordinates below lie on a 20 by 20 grid.
    const qreal ratio = 2.0;
    QPixmap pixmap(int(20 * ratio), int(20 * ratio));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    if (kind == Icon::back) {
        p.drawPolyline(QPolygonF({QPointF(13, 3), QPointF(6, 10), QPointF(13, 17)}));
    } else if (kind == Icon::more) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QPointF(4 + 6 * i, 10), 1.8, 1.8);
    } else if (kind == Icon::search) {
        // The circle has its centre at 8.5 and a radius of 5.5, so its lower right edge lies near
        // 12.4, where the handle starts.
        p.drawEllipse(QRectF(3, 3, 11, 11));
        p.drawLine(QPointF(12.5, 12.5), QPointF(17, 17));
    } else {
        p.drawRoundedRect(QRectF(2.5, 3.5, 15, 11), 4, 4);
        QPolygonF tail({QPointF(6, 14.5), QPointF(5, 18), QPointF(10, 14.5)});
        p.drawPolyline(tail);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        // The dots stand at x 6.5, 10 and 13.5, centred in the bubble.
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QPointF(6.5 + 3.5 * i, 9), 1.1, 1.1);
    }
    return QIcon(pixmap);
}

} // namespace people_tabs
