#include "runner/tray_text.h"

namespace tray_text {

QString cutToCapacity(const QString &text, int capacity)
{
    const int room = capacity - 1;
    if (room <= 0)
        return QString();
    if (text.size() <= room)
        return text;
    qsizetype end = room;
    if (text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate())
        --end;
    return text.left(end);
}

QString tooltipFor(qint64 unreadCount)
{
    const QString product = QString::fromLatin1(kProductName);
    if (unreadCount <= 0)
        return cutToCapacity(product, kTooltipCapacity);
    return cutToCapacity(product + QStringLiteral(" - ") + QString::number(unreadCount) +
                             QStringLiteral(" 条未读"),
                         kTooltipCapacity);
}

} // namespace tray_text
