/*
 * Works out the theme from the mode and the system's scheme at each call, so no cached theme has
 * to be refreshed. setMode and restore update the fields first and emit changed() last, so a slot
 * can read currentTheme() at once. The static colour getters go through the manager constructed
 * last and use fixed colours when there is none.
 */
#include "app/theme/theme_manager.h"

#include "app/utils/sp_util.h"
#include "engine/process_state.h"
#include "engine/services/color_scheme_service.h"

const char *const ThemeManager::preferenceKey = SpUtil::kThemeMode;

namespace {
QPointer<ThemeManager> g_instance;
// The manager belongs to the root that made it; a reset only forgets which one that was.
PROCESS_STATE_RESET("ThemeManager", [] { g_instance = nullptr; });
} // namespace

ThemeManager::ThemeManager(const AppTheme &light, const AppTheme &dark, QObject *parent)
    : QObject(parent), m_light(light), m_dark(dark)
{
    // The latest manager constructed wins. The pointer is a QPointer, so it turns null when that
    // manager is destroyed and instance() does not dangle.
    g_instance = this;
}

ThemeManager *ThemeManager::instance()
{
    return g_instance.data();
}

QColor ThemeManager::currentCardColor()
{
    if (ThemeManager *theme = instance())
        return theme->currentTheme().card;
    return Qt::white;
}

AppTheme ThemeManager::currentOrFallbackTheme()
{
    if (const ThemeManager *manager = instance())
        return manager->currentTheme();
    AppTheme fallback;
    fallback.scaffoldBackground = QColor(0xF5, 0xF5, 0xF5);
    fallback.divider = QColor(0xE5, 0xE5, 0xE5);
    fallback.onSurface = QColor(0x33, 0x33, 0x33);
    fallback.appBarForeground = QColor(0x33, 0x33, 0x33);
    fallback.card = Qt::white;
    return fallback;
}

QColor ThemeManager::currentTextColor()
{
    if (ThemeManager *theme = instance())
        return theme->currentTheme().onSurface;
    return QColor(0x22, 0x22, 0x22);
}

QString ThemeManager::modeName(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::light:
        return QStringLiteral("light");
    case ThemeMode::dark:
        return QStringLiteral("dark");
    case ThemeMode::system:
        return QStringLiteral("system");
    }
    return QStringLiteral("light");
}

std::optional<ThemeManager::ThemeMode> ThemeManager::modeFromName(const QString &name)
{
    if (name == QLatin1String("light"))
        return ThemeMode::light;
    if (name == QLatin1String("dark"))
        return ThemeMode::dark;
    if (name == QLatin1String("system"))
        return ThemeMode::system;
    return std::nullopt;
}

void ThemeManager::setMode(ThemeMode mode)
{
    // Saved before the comparison below, so choosing the mode already in use still writes the
    // preference.
    SpUtil::saveThemeMode(modeName(mode));
    // Going from dark to system leaves the own mode at dark, both here and in the preference.
    if (mode != ThemeMode::system) {
        m_ownMode = mode;
        SpUtil::saveThemeOwnMode(modeName(mode));
    }
    if (mode == m_mode)
        return;
    m_mode = mode;
    emit changed();
}

void ThemeManager::restore()
{
    // A missing preference and an unknown name both end up as nullopt.
    const auto stored = modeFromName(SpUtil::getThemeMode().value_or(QString()));
    if (!stored) {
        // Nothing (or something unreadable) stored: light, and remember it.
        SpUtil::saveThemeMode(modeName(ThemeMode::light));
    }
    const ThemeMode mode = stored.value_or(ThemeMode::light);
    if (mode != ThemeMode::system) {
        m_ownMode = mode;
    } else {
        // Following the system: the fixed choice made before it (light when none was kept).
        const auto own = modeFromName(SpUtil::getThemeOwnMode().value_or(QString()));
        // Keeps m_ownMode to light or dark: a stored own mode of "system" is turned into light,
        // like a missing one.
        m_ownMode = own && *own != ThemeMode::system ? *own : ThemeMode::light;
    }
    // m_mode starts as light, so restoring light into a new manager emits nothing.
    if (mode == m_mode)
        return;
    m_mode = mode;
    emit changed();
}

void ThemeManager::setColorSchemeService(ColorSchemeService *service)
{
    // Without this the former service would go on emitting changed(), and setting the same service
    // twice would emit it twice per change.
    if (m_scheme)
        disconnect(m_scheme, nullptr, this, nullptr);
    m_scheme = service;
    if (service) {
        connect(service, &ColorSchemeService::schemeChanged, this, [this]() {
            if (m_mode == ThemeMode::system)
                emit changed();
        });
    }
    // The new source may answer differently from the old one. The two are not compared, so slots
    // can be called with the theme unchanged.
    if (m_mode == ThemeMode::system)
        emit changed();
}

bool ThemeManager::systemIsDark() const
{
    // m_scheme turns null when the service is destroyed, and the system then counts as light.
    return m_scheme && m_scheme->scheme() == ColorSchemeService::Scheme::Dark;
}

bool ThemeManager::isDark() const
{
    switch (m_mode) {
    case ThemeMode::light:
        return false;
    case ThemeMode::dark:
        return true;
    case ThemeMode::system:
        return systemIsDark();
    }
    // Reached only for a value outside the enumerators.
    return false;
}

const AppTheme &ThemeManager::currentTheme() const
{
    return isDark() ? m_dark : m_light;
}
