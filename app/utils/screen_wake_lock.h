#pragma once

#include <QString>

#include <memory>

#include "engine/services/screen_wake_lock_service.h"

// One screen's hold on the platform's screen wake lock (the service registered with the app's plugin
// registrar; without one nothing happens). Released at the latest when the holder goes.
class ScreenWakeLock {
public:
    ScreenWakeLock() = default;
    ~ScreenWakeLock();
    ScreenWakeLock(const ScreenWakeLock &) = delete;
    ScreenWakeLock &operator=(const ScreenWakeLock &) = delete;

    // Takes the lock unless it is held already.
    void enable(const QString &reason);
    void disable();
    bool enabled() const { return m_handle != 0; }

private:
    std::shared_ptr<ScreenWakeLockService> m_service;
    ScreenWakeLockService::Handle m_handle = 0;
};
