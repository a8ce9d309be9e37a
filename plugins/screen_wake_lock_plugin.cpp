/*
 * Turns lock handles into requests to keep the display on, with one of two bodies chosen at
 * compile time. On Windows the first lock taken and the last one released change the thread's
 * execution state. Elsewhere acquire sends Inhibit over D-Bus and returns at once; the answer
 * arrives later through the event loop, where inhibitAnswered matches its cookie to the handle.
 * The lock map has no mutex, so calls belong on one thread.
 */
#include "plugins/screen_wake_lock_plugin.h"

#include <QDebug>

#include "engine/plugin_registrar.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#endif

std::shared_ptr<ScreenWakeLockPlugin> ScreenWakeLockPlugin::registerWith(PluginRegistrar &registrar)
{
    auto service = std::make_shared<ScreenWakeLockPlugin>();
    registrar.registerService<ScreenWakeLockService>(service);
    return service;
}

#ifdef Q_OS_WIN

ScreenWakeLockPlugin::ScreenWakeLockPlugin(QObject *parent) : QObject(parent) {}

ScreenWakeLockPlugin::~ScreenWakeLockPlugin()
{
    if (!m_locks.empty())
        SetThreadExecutionState(ES_CONTINUOUS);
}

// The handle is given out even when the system refuses, so callers release it as usual.
ScreenWakeLockPlugin::Handle ScreenWakeLockPlugin::acquire(const QString &)
{
    const Handle handle = ++m_last;
    // The state belongs to the thread that set it: every lock is taken and released on the UI thread.
    if (m_locks.empty() && SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED) == 0)
        qDebug().noquote() << "screen wake lock refused by the system";
    m_locks.emplace(handle, Lock{});
    return handle;
}

void ScreenWakeLockPlugin::release(Handle handle)
{
    if (m_locks.erase(handle) == 0)
        return;
    // With two locks held, the first release leaves the display on; the second clears the request.
    if (m_locks.empty())
        SetThreadExecutionState(ES_CONTINUOUS);
}

#else

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");

// Needs no plugin, since an answer may arrive after it is gone. The outcome of the call is not
// looked at.
void unInhibitOn(QDBusConnection bus, quint32 cookie)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
    message << cookie;
    bus.asyncCall(message);
}

} // namespace

ScreenWakeLockPlugin::ScreenWakeLockPlugin(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_bus(bus)
{
}

ScreenWakeLockPlugin::~ScreenWakeLockPlugin()
{
    // A lock without a cookie is skipped: if its answer is still due, the watcher's callback gives
    // it back once it finds the plugin gone.
    for (const auto &[handle, lock] : m_locks) {
        if (lock.cookie)
            unInhibit(*lock.cookie);
    }
}

ScreenWakeLockPlugin::Handle ScreenWakeLockPlugin::acquire(const QString &reason)
{
    const Handle handle = ++m_last;
    if (!m_bus.isConnected()) {
        if (!m_noBusLogged)
            qDebug().noquote() << "screen wake lock unavailable: no session bus";
        m_noBusLogged = true;
        // Marked as answered because no request went out: release would otherwise put the handle
        // in m_releasedEarly, where no answer would take it out.
        m_locks.emplace(handle, Lock{std::nullopt, true});
        return handle;
    }
    m_locks.emplace(handle, Lock{});
    QDBusMessage inhibit =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    inhibit << QString::fromLatin1(kAppName) << reason;
    // The watcher outlives a plugin that goes before the answer comes, so that lock is given back too.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(inhibit));
    const QPointer<ScreenWakeLockPlugin> self(this);
    connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [self, bus = m_bus, handle, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<quint32> reply = *watcher;
        if (reply.isError()) {
            qDebug().noquote() << "screen wake lock refused:" << reply.error().message();
            if (self)
                self->inhibitAnswered(handle, std::nullopt);
            return;
        }
        if (self)
            self->inhibitAnswered(handle, reply.value());
        else
            unInhibitOn(bus, reply.value());
    });
    return handle;
}

void ScreenWakeLockPlugin::inhibitAnswered(Handle handle, std::optional<quint32> cookie)
{
    // release already took this handle out of m_locks, so the cookie must be given back here or it
    // is lost. A refusal brings no cookie and only clears the entry.
    if (m_releasedEarly.erase(handle) > 0) {
        if (cookie)
            unInhibit(*cookie);
        return;
    }
    const auto lock = m_locks.find(handle);
    if (lock != m_locks.end()) {
        lock->second.cookie = cookie;
        lock->second.answered = true;
    }
}

void ScreenWakeLockPlugin::release(Handle handle)
{
    const auto lock = m_locks.find(handle);
    if (lock == m_locks.end())
        return;
    // Copied first, because erase destroys the entry.
    const Lock released = lock->second;
    m_locks.erase(lock);
    if (released.cookie)
        unInhibit(*released.cookie);
    else if (!released.answered && m_bus.isConnected())
        m_releasedEarly.insert(handle);
}

void ScreenWakeLockPlugin::unInhibit(quint32 cookie)
{
    unInhibitOn(m_bus, cookie);
}

#endif
