#pragma once

#include <QString>
#include <QStringList>

#include <set>

#include "engine/services/screen_wake_lock_service.h"

// A screen wake lock that records who took a lock and which locks are held.
class RecordingScreenWakeLock : public ScreenWakeLockService {
public:
    Handle acquire(const QString &reason) override
    {
        reasons << reason;
        held.insert(++m_last);
        return m_last;
    }
    void release(Handle handle) override
    {
        if (held.erase(handle) > 0)
            ++releases;
    }

    int heldCount() const { return int(held.size()); }

    QStringList reasons;
    std::set<Handle> held;
    int releases = 0;

private:
    Handle m_last = 0;
};
