#pragma once

#include <QtGlobal>

#include <optional>

#include "engine/services/color_scheme_service.h"

// The window logic works with a light-theme flag (0 dark, 1 light, absent when the system says nothing); the
// system's preference arrives as the shared colour-scheme service's value.
namespace theme_decision {

std::optional<quint32> appsUseLightTheme(ColorSchemeService::Scheme scheme);

// Whether the title bar should be dark; nullopt leaves the title bar as the system draws it.
std::optional<bool> darkTitleBar(std::optional<quint32> appsUseLightTheme);

} // namespace theme_decision
