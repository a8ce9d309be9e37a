/*
 * Two pure mappings that can be chained: Dark gives 0 and then true, Light gives 1 and then false,
 * and any other scheme stays nullopt through both.
 */
#include "runner/platform/theme_decision.h"

namespace theme_decision {

std::optional<quint32> appsUseLightTheme(ColorSchemeService::Scheme scheme)
{
    switch (scheme) {
    case ColorSchemeService::Scheme::Dark:
        return 0u;
    case ColorSchemeService::Scheme::Light:
        return 1u;
    default:
        return std::nullopt;
    }
}

std::optional<bool> darkTitleBar(std::optional<quint32> appsUseLightTheme)
{
    if (!appsUseLightTheme)
        return std::nullopt;
    return *appsUseLightTheme == 0;
}

} // namespace theme_decision
