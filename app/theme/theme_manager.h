#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>

#include <optional>

#include "app/theme/app_theme.h"

class ColorSchemeService;

// Holds the theme mode (light, dark or following the system), stores the user's choice in its
// own preference and restores it at start, and tells which theme to show.
class ThemeManager : public QObject {
    Q_OBJECT
public:
    enum class ThemeMode { light, dark, system };
    Q_ENUM(ThemeMode)

    // The preference the chosen mode is stored under.
    static const char *const preferenceKey;

    ThemeManager(const AppTheme &light, const AppTheme &dark, QObject *parent = nullptr);

    static ThemeManager *instance(); // the one the root created, if any
    // The current theme's card and body-text colours; white and a near-black when no theme is set up.
    static QColor currentCardColor();
    static QColor currentTextColor();
    // The current theme; without a theme set up, light greys on white (page #F5F5F5, divider #E5E5E5,
    // text and title-bar foreground #333333, cards white).
    static AppTheme currentOrFallbackTheme();

    ThemeMode mode() const { return m_mode; }
    // The last fixed mode (light or dark) the user chose; it stays while the system is followed, so
    // leaving "follow the system" returns to it. Stored with the mode.
    ThemeMode ownMode() const { return m_ownMode; }
    // Stores the choice and notifies.
    void setMode(ThemeMode mode);
    // Reads the stored mode (stores light when nothing is stored) and notifies on a change.
    void restore();

    // The system's preference; without a source the system counts as light.
    void setColorSchemeService(ColorSchemeService *service);
    bool systemIsDark() const;

    bool isDark() const;
    const AppTheme &currentTheme() const;
    const AppTheme &lightTheme() const { return m_light; }
    const AppTheme &darkTheme() const { return m_dark; }

    static QString modeName(ThemeMode mode);
    static std::optional<ThemeMode> modeFromName(const QString &name);

signals:
    void changed();

private:
    AppTheme m_light;
    AppTheme m_dark;
    ThemeMode m_mode = ThemeMode::light;
    ThemeMode m_ownMode = ThemeMode::light;
    QPointer<ColorSchemeService> m_scheme;
};
