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

} // namespace app_state
