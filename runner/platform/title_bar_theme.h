#pragma once

#include <optional>

class QWidget;

// Asks the window manager for a dark or light title bar on `window`. On X11 this is the window property
// _GTK_THEME_VARIANT ("dark" or "light"), which the common window managers honour; elsewhere, and with
// nullopt, the title bar is left as the system draws it. Returns whether the request was made.
bool applyTitleBarTheme(QWidget *window, std::optional<bool> dark);
