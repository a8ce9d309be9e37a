#pragma once

#include <QStringList>

class QWidget;
class BinaryMessenger;
class PluginRegistrar;

// What the host hands to the app library's one exported C entry.
struct EngineEntryContext {
    QStringList arguments; // UTF-8 command-line arguments without the program path
    BinaryMessenger *messenger = nullptr;
    PluginRegistrar *registrar = nullptr;
};

// The app library exports exactly this symbol; it returns the app's root widget (owned by the caller),
// or nullptr when it cannot build one.
using AppEntryFunction = QWidget *(*)(const EngineEntryContext *context);
inline constexpr const char kAppEntryName[] = "telvi_app_main";
