/*
 * Places and paints the two-line rows of a place list. layoutRow turns a record into named text
 * rectangles, and paintRow reads the same names back, so the "title" and "subtitle" keys have to
 * match in both. The fonts and their metrics come from a cache that fontsFor rebuilds when the
 * view's base font changes.
 */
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
    // An index without a record yields an empty layout, with no text entries.
    RowLayout layout;
    const LocationEntity *place = PlaceListModel::recordAt(index);
    if (!place)
        return layout;
    const QRect r = option.rect;
    // Sixteen pixels stay free on each side, so a row 300 wide gives 268 of text. The title covers
    // offsets 10 to 31 and the subtitle 33 to 50, inside the fixed height of 60.
    layout.add(QStringLiteral("title"), QRect(r.left() + 16, r.top() + 10, r.width() - 32, 22),
               place->locationName);
    layout.add(QStringLiteral("subtitle"), QRect(r.left() + 16, r.top() + 33, r.width() - 32, 18),
               place->locationArea);
    return layout;
}

const PlaceRowDelegate::Fonts &PlaceRowDelegate::fontsFor(const QFont &base) const
{
    // The returned reference holds until a call with another base font replaces the cached set.
    if (!m_fonts || m_fonts->base != base) {
        QFont title = base;
        title.setPixelSize(15);
        QFont subtitle = base;
        subtitle.setPixelSize(12);
        m_fonts.emplace(Fonts{base, title, subtitle, QFontMetrics(title), QFontMetrics(subtitle)});
    }
    return *m_fonts;
}

void PlaceRowDelegate::paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &,
                                const RowLayout &layout) const
{
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    const Fonts &fonts = fontsFor(option.font);
    const QRect titleRect = layout.rect(QStringLiteral("title"));
    painter->setFont(fonts.title);
    painter->setPen(theme.onSurface);
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      fonts.titleMetrics.elidedText(layout.text(QStringLiteral("title")), Qt::ElideRight,
                                                    titleRect.width()));
    const QRect subtitleRect = layout.rect(QStringLiteral("subtitle"));
    painter->setFont(fonts.subtitle);
    painter->setPen(theme.dark ? QColor(0x9E, 0x9E, 0x9E) : QColor(0x75, 0x75, 0x75));
    painter->drawText(subtitleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      fonts.subtitleMetrics.elidedText(layout.text(QStringLiteral("subtitle")),
                                                       Qt::ElideRight, subtitleRect.width()));
    // The divider is inset on the left to line up with the text but runs to the right edge.
    painter->setPen(theme.divider);
    painter->drawLine(option.rect.left() + 16, option.rect.bottom(), option.rect.right(),
                      option.rect.bottom());
}
