#include "app/views/chat/place_row_delegate.h"

#include <QPainter>

#include "app/theme/theme_manager.h"
#include "app/views/chat/place_list_model.h"

PlaceRowDelegate::PlaceRowDelegate(QObject *parent) : RowDelegate(parent)
{
    setUniformRowHeight(kRowHeight);
}

RowLayout PlaceRowDelegate::layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    RowLayout layout;
    const LocationEntity *place = PlaceListModel::recordAt(index);
    if (!place)
        return layout;
    const QRect r = option.rect;
    layout.add(QStringLiteral("title"), QRect(r.left() + 16, r.top() + 10, r.width() - 32, 22),
               place->locationName);
    layout.add(QStringLiteral("subtitle"), QRect(r.left() + 16, r.top() + 33, r.width() - 32, 18),
               place->locationArea);
    return layout;
}

void PlaceRowDelegate::paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &,
                                const RowLayout &layout) const
{
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    painter->save();
    QFont title = option.font;
    title.setPixelSize(15);
    painter->setFont(title);
    painter->setPen(theme.onSurface);
    const QRect titleRect = layout.rect(QStringLiteral("title"));
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      QFontMetrics(title).elidedText(layout.text(QStringLiteral("title")), Qt::ElideRight,
                                                     titleRect.width()));
    QFont subtitle = option.font;
    subtitle.setPixelSize(12);
    painter->setFont(subtitle);
    painter->setPen(theme.dark ? QColor(0x9E, 0x9E, 0x9E) : QColor(0x75, 0x75, 0x75));
    const QRect subtitleRect = layout.rect(QStringLiteral("subtitle"));
    painter->drawText(subtitleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      QFontMetrics(subtitle).elidedText(layout.text(QStringLiteral("subtitle")),
                                                        Qt::ElideRight, subtitleRect.width()));
    painter->setPen(theme.divider);
    painter->drawLine(option.rect.left() + 16, option.rect.bottom(), option.rect.right(),
                      option.rect.bottom());
    painter->restore();
}
