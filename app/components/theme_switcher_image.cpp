/*
 * Chooses between two picture paths by the theme manager's mode, with the light one as the
 * fallback.
 */
#include "app/components/theme_switcher_image.h"

#include "app/theme/theme_manager.h"

QString ThemeSwitcherImage::getThemeImagePath(QWidget *, const QString &lightPath, const QString &darkPath)
{
    const ThemeManager *manager = ThemeManager::instance();
    if (!manager)
        return lightPath;
    switch (manager->mode()) {
    // Only in this mode does the system's setting decide; an explicit mode overrides it.
    case ThemeManager::ThemeMode::system:
        return manager->systemIsDark() ? darkPath : lightPath;
    case ThemeManager::ThemeMode::dark:
        return darkPath;
    case ThemeManager::ThemeMode::light:
        break;
    }
    return lightPath;
}
