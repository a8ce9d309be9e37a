#pragma once

#include <QColor>

// The look of the long-press menu's grid. The defaults are the one configuration the chat screens use.
struct MenuConfig {
    int itemWidth = 72;
    int itemHeight = 65;
    QColor backgroundColor = QColor::fromRgba(0xC1232323);
    // The separator at the right of each cell but a row's last; transparent, so it shows nothing.
    QColor lineColor = Qt::transparent;
    QColor textColor = Qt::white;
    int textPixelSize = 10;
};
