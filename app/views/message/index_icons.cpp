/*
 * Draws line icons at run time and hands them out as pixmaps, menu icons and a ready search field.
 * A glyph's SVG fragment is wrapped in a document that carries the colour, then rendered into a
 * transparent pixmap, which the other functions wrap in a QIcon. Nothing is cached and the colour
 * is baked into the pixels, so a new colour or theme needs a new call.
 */
#include "app/views/message/index_icons.h"

#include <QAction>
#include <QLineEdit>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

#include "app/theme/theme_manager.h"

namespace {

// Outlines on a 24x24 box, stroked in the icon's colour like the icon font's.
QString outline(index_icons::Glyph glyph)
{
    switch (glyph) {
    case index_icons::Glyph::search:
        return QStringLiteral("<circle cx='11' cy='11' r='6.5'/><path d='M16 16l4.5 4.5'/>");
    case index_icons::Glyph::refresh:
        return QStringLiteral("<path d='M19.5 12a7.5 7.5 0 1 1-2.2-5.3'/><path d='M19.5 4.5v4.5H15'/>");
    case index_icons::Glyph::info:
        return QStringLiteral("<circle cx='12' cy='12' r='9'/><path d='M12 11v5.5'/><path d='M12 7.6v.2'/>");
    case index_icons::Glyph::createGroup:
        return QStringLiteral(
            "<circle cx='9' cy='8' r='3.5'/><path d='M2.5 19.5c0-3.6 2.9-6 6.5-6s6.5 2.4 6.5 6'/>"
            "<circle cx='17' cy='9' r='2.6'/><path d='M16.8 13.4c2.8.3 4.7 2.4 4.7 5.3'/>");
    case index_icons::Glyph::addFriend:
        return QStringLiteral(
            "<circle cx='10' cy='8' r='3.8'/><path d='M3 20c0-3.9 3.1-6.5 7-6.5s7 2.6 7 6.5'/>"
            "<path d='M19 4.5v6'/><path d='M16 7.5h6'/>");
    }
    return {};
}

} // namespace

namespace index_icons {

QPixmap pixmap(Glyph glyph, int size, const QColor &color, qreal devicePixelRatio)
{
    // HexRgb leaves out the alpha, so a translucent colour is drawn opaque. The two-argument arg()
    // fills both places in one pass and does not search the inserted outline for markers.
    const QString svg =
        QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' fill='none' stroke='%1' "
                       "stroke-width='2' stroke-linecap='round' stroke-linejoin='round'>%2</svg>")
            .arg(color.name(QColor::HexRgb), outline(glyph));
    QSvgRenderer renderer(svg.toUtf8());
    // Physical pixels: size 16 at ratio 1.5 gives 24. The lower bound of 1 keeps a zero size from
    // producing a null pixmap, which cannot be painted on.
    const int px = std::max(1, int(std::lround(size * devicePixelRatio)));
    QPixmap result(px, px);
    // A new pixmap's content is undefined until it is filled.
    result.fill(Qt::transparent);
    {
        QPainter painter(&result);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, px, px));
    }
    // Set only after painting: with ratio 2 already in place the painter would scale the px-wide
    // target rectangle once more and half of each dimension would be cut off.
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

QIcon icon(Glyph glyph, int size, const QColor &color)
{
    QIcon result;
    result.addPixmap(pixmap(glyph, size, color, 1.0));
    result.addPixmap(pixmap(glyph, size, color, 2.0));
    return result;
}

void setAddMenuIcons(const QList<QAction *> &entries, const QColor &color)
{
    // Matched to the entries by position, so the order here must follow the menu's. Entries past
    // the third keep the icon they have.
    const Glyph glyphs[] = {Glyph::createGroup, Glyph::search, Glyph::addFriend};
    for (int i = 0; i < entries.size() && i < 3; ++i)
        entries.at(i)->setIcon(icon(glyphs[i], 20, color));
}

QLineEdit *searchField(const QString &hint, QWidget *parent)
{
    const QColor grey(0x99, 0x99, 0x99);
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    auto *field = new QLineEdit(parent);
    field->setPlaceholderText(hint);
    field->addAction(QIcon(pixmap(Glyph::search, 16, grey, parent ? parent->devicePixelRatioF() : 1.0)),
                     QLineEdit::LeadingPosition);
    field->setFixedHeight(36);
    field->setStyleSheet(QStringLiteral("QLineEdit{background:%1;color:%2;border:none;border-radius:8px;"
                                        "padding:0 8px;font-size:14px;}")
                             .arg(theme.card.name(QColor::HexRgb), theme.onSurface.name(QColor::HexRgb)));
    // The change is made on a copy, so it takes effect only through setPalette().
    QPalette palette = field->palette();
    palette.setColor(QPalette::PlaceholderText, grey);
    field->setPalette(palette);
    return field;
}

} // namespace index_icons
