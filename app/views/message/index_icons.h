#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QPixmap>

// The line icons of the messages and contacts tabs' headers and their "+" menus that the shared icon font
// does not carry.
class QAction;
class QLineEdit;
class QWidget;

namespace index_icons {

enum class Glyph { search, refresh, info, createGroup, addFriend };

QPixmap pixmap(Glyph glyph, int size, const QColor &color, qreal devicePixelRatio = 1.0);
QIcon icon(Glyph glyph, int size, const QColor &color);

// Gives the "+" menu's three entries (create a group, search groups, add a friend) their icons in `color`.
void setAddMenuIcons(const QList<QAction *> &entries, const QColor &color);

// A list's search field: rounded, on the theme's card colour, the grey search icon in front of the grey
// `hint`.
QLineEdit *searchField(const QString &hint, QWidget *parent);

} // namespace index_icons
