#include "app/im/global_web_socket_vm.h"

#include "engine/process_state.h"

// The flag returns to "not connected" without notifying: a reset is not a link event.
const bool GlobalWebSocketVm::s_resetRegistered =
    process_state::registerReset("GlobalWebSocketVm", [] { instance().m_isConnected = false; });

GlobalWebSocketVm &GlobalWebSocketVm::instance()
{
    static GlobalWebSocketVm *vm = new GlobalWebSocketVm;
    return *vm;
}

OrderedHooks<void()> &GlobalWebSocketVm::linkUpReloads()
{
    static OrderedHooks<void()> hooks("GlobalWebSocketVm.linkUpReloads");
    return hooks;
}

void GlobalWebSocketVm::setIsConnected(bool flag)
{
    m_isConnected = flag;
    if (flag)
        linkUpReloads().run();
    emit changed();
}
