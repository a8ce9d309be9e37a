/*
 * Builds the light and dark themes once, on first use, and hands out references to the shared
 * constant objects. A variant is made by copying a theme and changing the copy, which leaves the
 * shared one as it was.
 */
#include "app/theme/theme_constants.h"

namespace theme_constants {

namespace {

AppTheme makeLight()
{
    // Cards are white on a light grey scaffold, so the two surfaces stay distinguishable without a
    // border.
    AppTheme t;
    t.dark = false;
    t.canvas = Qt::white;
    t.primary = Qt::white;
    t.scaffoldBackground = QColor(0xF2, 0xF3, 0xF5);
    t.card = Qt::white;
    t.appBarBackground = Qt::white;
    t.appBarForeground = Qt::black;
    t.bottomNavigationBackground = Qt::white;
    t.popupMenuBackground = Qt::white;
    t.popupMenuText = Qt::black;
    t.cursor = accentColor;
    t.textSelection = QColor(0xBB, 0xDE, 0xFB);
    t.divider = QColor(0xE0, 0xE0, 0xE0);
    t.onSurface = Qt::black;
    return t;
}

AppTheme makeDark()
{
    AppTheme t;
    t.dark = true;
    t.canvas = Qt::black;
    t.primary = Qt::black;
    t.scaffoldBackground = Qt::black;
    // Slightly lighter than the black scaffold, so cards stand out from it.
    t.card = QColor(0x18, 0x18, 0x18);
    t.appBarBackground = Qt::black;
    t.appBarForeground = Qt::white;
    t.bottomNavigationBackground = QColor(0x18, 0x18, 0x18);
    t.popupMenuBackground = Qt::black;
    t.popupMenuText = Qt::white;
    t.cursor = accentColor;
    t.textSelection = QColor(0xBB, 0xDE, 0xFB);
    t.divider = QColor(0x3D, 0x3D, 0x3D);
    t.onSurface = Qt::white;
    return t;
}

} // namespace

const AppTheme &lightTheme()
{
    static const AppTheme theme = makeLight();
    return theme;
}

const AppTheme &darkTheme()
{
    static const AppTheme theme = makeDark();
    return theme;
}

// Returns an independent copy with only the divider replaced, picked by the theme's dark flag: a
// light theme's #E0E0E0 becomes #E3E8EE.
AppTheme withDesktopDividers(const AppTheme &theme)
{
    AppTheme copy = theme;
    copy.divider = theme.dark ? QColor(0x33, 0x3B, 0x47) : QColor(0xE3, 0xE8, 0xEE);
    return copy;
}

} // namespace theme_constants
