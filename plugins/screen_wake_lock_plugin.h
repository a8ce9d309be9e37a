#pragma once

#include <QObject>
#include <QtGlobal>

#include <map>
#include <memory>
#include <optional>
#include <set>

#ifndef Q_OS_WIN
#include <QDBusConnection>
#endif

#include "engine/services/screen_wake_lock_service.h"

class PluginRegistrar;

// The screen wake lock of the desktop. On Linux each lock is an inhibition of the session's screen saver
// (org.freedesktop.ScreenSaver Inhibit / UnInhibit on the session bus), asked for without waiting; a lock
// released before the desktop answered is given back as soon as the answer comes. On Windows the UI thread
// asks for the display to stay on while any lock is held.
class ScreenWakeLockPlugin : public QObject, public ScreenWakeLockService {
    Q_OBJECT
public:
    // The name the desktop shows as the one keeping the display on.
    static constexpr const char kAppName[] = "Telvi";

    static std::shared_ptr<ScreenWakeLockPlugin> registerWith(PluginRegistrar &registrar);

#ifndef Q_OS_WIN
    // `bus` is the session bus unless a test hands in its own.
    explicit ScreenWakeLockPlugin(const QDBusConnection &bus = QDBusConnection::sessionBus(),
                                  QObject *parent = nullptr);
#else
    explicit ScreenWakeLockPlugin(QObject *parent = nullptr);
#endif
    // Gives back every lock still held.
    ~ScreenWakeLockPlugin() override;

    Handle acquire(const QString &reason) override;
    void release(Handle handle) override;

    // Locks taken and not released (whether or not the desktop has answered yet).
    int heldCount() const
    {
        return int(m_locks.size());
    }

private:
    struct Lock {
        // The screen saver's cookie, once it granted the lock.
        std::optional<quint32> cookie;
        bool answered = false;
    };

#ifndef Q_OS_WIN
    void inhibitAnswered(Handle handle, std::optional<quint32> cookie);
    void unInhibit(quint32 cookie);

    QDBusConnection m_bus;
    bool m_noBusLogged = false;
    // Locks released before the screen saver answered: their cookies are given back when the answer comes.
    std::set<Handle> m_releasedEarly;
#endif
    std::map<Handle, Lock> m_locks;
    Handle m_last = 0;
};
