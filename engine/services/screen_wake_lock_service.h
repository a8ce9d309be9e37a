#pragma once

#include <QString>
#include <QtGlobal>

// Keeps the display from dimming or locking while a screen that the user watches without touching it is up
// (a call, a meeting room, a live room). Each screen holds its own lock; the display may sleep again once
// every lock is released.
class ScreenWakeLockService {
public:
    // Names one lock; 0 is never handed out and releasing it does nothing.
    using Handle = quint64;

    virtual ~ScreenWakeLockService() = default;

    // Takes a lock; `reason` is what the desktop shows the user for it. Never blocks: a desktop that must be
    // asked answers later, and a failure is only logged (the screen works on without the lock).
    virtual Handle acquire(const QString &reason) = 0;
    // Gives the lock back; an unknown or already released handle is ignored.
    virtual void release(Handle handle) = 0;
};
