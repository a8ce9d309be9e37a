#pragma once

#include <QColor>

#include "app/theme/app_theme.h"

namespace theme_constants {

// The app's accent colour (buttons, cursor, refresh indicator).
inline const QColor accentColor{0x00, 0x63, 0xFF};

const AppTheme &lightTheme();
const AppTheme &darkTheme();
// A copy with the desktop divider colour: #333B47 for a dark theme, #E3E8EE otherwise.
AppTheme withDesktopDividers(const AppTheme &theme);

} // namespace theme_constants
