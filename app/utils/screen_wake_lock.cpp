#include "app/utils/screen_wake_lock.h"

#include "app/utils/app_state.h"
#include "engine/plugin_registrar.h"

ScreenWakeLock::~ScreenWakeLock()
{
    disable();
}

void ScreenWakeLock::enable(const QString &reason)
{
    if (m_handle != 0)
        return;
    PluginRegistrar *registrar = app_state::pluginRegistrar();
    m_service = registrar ? registrar->service<ScreenWakeLockService>() : nullptr;
    if (m_service)
        m_handle = m_service->acquire(reason);
}

void ScreenWakeLock::disable()
{
    if (m_handle == 0)
        return;
    // The service that granted the lock takes it back, even if another was registered meanwhile.
    m_service->release(m_handle);
    m_handle = 0;
    m_service.reset();
}
