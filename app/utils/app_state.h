#pragma once

#include "app/utils/app_lifecycle_state.h"

class BinaryMessenger;
class PluginRegistrar;

// What the foundation reads of the running app without including the app root: the lifecycle state the
// root last reported and the host's messenger and plugin registrar. The app root sets them; the foundation
// only reads. Platform services are looked up through pluginRegistrar() and nowhere else.
namespace app_state {

// The last lifecycle state; resumed until the root reports another.
AppLifecycleState lifecycleState();
void setLifecycleState(AppLifecycleState state);

// What the host handed to the entry; null in tests that never ran the entry.
BinaryMessenger *binaryMessenger();
PluginRegistrar *pluginRegistrar();
void setHost(BinaryMessenger *messenger, PluginRegistrar *registrar);

// Process-wide objects that hold platform services (a D-Bus connection and its signal hooks, an audio output)
// must be destroyed while the application still runs. Left to the program's static destructors they would go
// after the application and after Qt's D-Bus connection thread: their D-Bus objects then wait for a thread
// that no longer answers, and the program hangs at exit.
//
// Runs `release` once when the application quits (aboutToQuit) or, at the latest, first thing when it is
// destroyed. Registering the same function again before then does nothing; after it ran, a registration arms
// it again (for an object made anew after the quit).
void releaseBeforeTheAppEnds(void (*release)());

} // namespace app_state
