#include "app/utils/app_state.h"

#include "engine/process_state.h"

namespace app_state {

namespace {

AppLifecycleState g_lifecycleState = AppLifecycleState::resumed;
BinaryMessenger *g_messenger = nullptr;
PluginRegistrar *g_registrar = nullptr;

// The host objects belong to the program that set them; a reset only forgets the state the app reported.
PROCESS_STATE_RESET("app_state", [] { g_lifecycleState = AppLifecycleState::resumed; });

} // namespace

AppLifecycleState lifecycleState()
{
    return g_lifecycleState;
}

void setLifecycleState(AppLifecycleState state)
{
    g_lifecycleState = state;
}

BinaryMessenger *binaryMessenger()
{
    return g_messenger;
}

PluginRegistrar *pluginRegistrar()
{
    return g_registrar;
}

void setHost(BinaryMessenger *messenger, PluginRegistrar *registrar)
{
    g_messenger = messenger;
    g_registrar = registrar;
}

} // namespace app_state
