#pragma once

#include <QColor>
#include <QString>

// How a popup menu lays its entries out; only the grid is used.
enum class MenuType { grid, list };

// "MenuType.grid" / "MenuType.list".
inline QString menuTypeName(MenuType type)
{
    return type == MenuType::grid ? QStringLiteral("MenuType.grid") : QStringLiteral("MenuType.list");
}

// The look of the long-press menu's grid. The defaults are the one configuration the chat screens use.
struct MenuConfig {
    MenuType type = MenuType::grid;
    int itemWidth = 72;
    int itemHeight = 65;
    // The arrow between the menu and its anchor.
    int arrowHeight = 10;
    QColor backgroundColor = QColor::fromRgba(0xC1232323);
    // The separator at the right of each cell but a row's last; transparent, so it shows nothing.
    QColor lineColor = Qt::transparent;
    QColor textColor = Qt::white;
    int textPixelSize = 10;
};
