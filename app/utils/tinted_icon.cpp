/*
 * Recolours icons through their alpha channel and builds faded pictures for the disabled state.
 * Finished icons stay in a table for the life of the process.
 */
#include "app/utils/tinted_icon.h"

#include <QColor>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QString>

namespace tinted_icon {

QIcon of(const QString &path, const QColor &color, int size, qreal dpr)
{
    static QHash<QString, QIcon> drawn;
    // HexArgb keeps the alpha in the key, so colours that differ only in opacity get separate
    // entries.
    const QString key =
        QStringLiteral("%1|%2|%3|%4").arg(path, color.name(QColor::HexArgb)).arg(size).arg(dpr);
    if (const auto it = drawn.constFind(key); it != drawn.cend())
        return *it;
    QPixmap pixmap = QIcon(path).pixmap(QSize(size, size), dpr);
    // Nothing is stored for a failed load, so the next call tries the path again.
    if (pixmap.isNull())
        return {};
    QPainter painter(&pixmap);
    // SourceIn keeps the picture's alpha and replaces its colour, so the fill below shows only
    // where the shape is.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    painter.end();
    const QIcon icon(pixmap);
    drawn.insert(key, icon);
    return icon;
}

void addWithFadedDisabled(QIcon &icon, const QPixmap &pixmap, qreal opacity)
{
    icon.addPixmap(pixmap, QIcon::Normal);
    QPixmap faded(pixmap.size());
    // Must match the source before painting: a pixmap of ratio 2 drawn on one of ratio 1 would
    // cover only half the width and height.
    faded.setDevicePixelRatio(pixmap.devicePixelRatio());
    faded.fill(Qt::transparent);
    QPainter f(&faded);
    f.setOpacity(opacity);
    f.drawPixmap(0, 0, pixmap);
    f.end();
    icon.addPixmap(faded, QIcon::Disabled);
}

} // namespace tinted_icon
