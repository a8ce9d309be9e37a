#pragma once

#include <QString>

#include "engine/engine_export.h"

// The per-user local application data folder that the host and the app share (the diagnostics folder lives
// under it): LOCALAPPDATA when it is set and not empty, else the XDG data home ($XDG_DATA_HOME, else
// ~/.local/share).
namespace local_app_data {
ENGINE_EXPORT QString folder();
// "<folder>/MarvoDesktop/Diagnostics", the folder of "desktop.log" and "last-native-crash.log".
ENGINE_EXPORT QString diagnosticsFolder();
} // namespace local_app_data
