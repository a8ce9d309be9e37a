#include "plugins/desktop_notification_plugin.h"

#include "engine/plugin_registrar.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QPointer>
#include <QVariantMap>

#include <array>
#include <coroutine>
#include <memory>

namespace {

const QString kNotificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kNotificationsInterface = QStringLiteral("org.freedesktop.Notifications");

// Resumes the awaiting coroutine with the reply once the call has finished (a call that gets no answer
// ends with the bus's own time-out error), or at once when `owner` (the plugin) is destroyed first: a call
// on a connection that was closed meanwhile may never finish, and the waiting coroutines (the notice's
// send among them) would stay suspended for good, holding the call and through it the connection. The
// coroutine finds its plugin gone and ends with a failure. Holds only the call and the owner
// (docs/coroutines.md).
struct ReplyAwaiter {
    QDBusPendingCall call;
    QObject *owner;

    bool await_ready() const { return call.isFinished(); }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        auto *watcher = new QDBusPendingCallWatcher(call);
        auto links = std::make_shared<std::array<QMetaObject::Connection, 2>>();
        const auto resume = [watcher, waiting, links] {
            // Whichever comes first resumes; the other is cut off.
            for (const QMetaObject::Connection &link : *links)
                QObject::disconnect(link);
            watcher->deleteLater();
            waiting.resume();
        };
        (*links)[0] = QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, resume);
        (*links)[1] = QObject::connect(owner, &QObject::destroyed, watcher, resume);
    }
    QDBusMessage await_resume() const { return call.isFinished() ? call.reply() : QDBusMessage(); }
};

QString errorText(const QDBusMessage &reply)
{
    if (!reply.errorMessage().isEmpty())
        return reply.errorMessage();
    if (!reply.errorName().isEmpty())
        return reply.errorName();
    return QStringLiteral("no reply from the notification server");
}

} // namespace

std::shared_ptr<DesktopNotificationPlugin> DesktopNotificationPlugin::registerWith(PluginRegistrar &registrar)
{
    auto service = std::make_shared<DesktopNotificationPlugin>();
    registrar.registerService<NotificationService>(service);
    return service;
}

QList<QVariant> DesktopNotificationPlugin::notifyArguments(const QString &appName, quint32 replacesId,
                                                           const Notification &notification, bool bodyMarkup)
{
    // The prompt sound is the app's own; the server's sound would double it.
    QVariantMap hints;
    hints.insert(QStringLiteral("suppress-sound"), true);
    return {appName,
            QVariant::fromValue(replacesId),
            QString(),
            notification.title,
            bodyMarkup ? notification.body.toHtmlEscaped() : notification.body,
            QStringList(),
            hints,
            QVariant::fromValue(qint32(-1))};
}

DesktopNotificationPlugin::DesktopNotificationPlugin(const QDBusConnection &bus, QObject *parent)
    : NotificationService(parent), m_bus(bus)
{
}

QCoro::Task<NotificationService::Result> DesktopNotificationPlugin::initialize(QString appName)
{
    if (!m_bus.isConnected()) {
        const QString reason = m_bus.lastError().message();
        co_return Result::failure(reason.isEmpty() ? QStringLiteral("no D-Bus session bus") : reason);
    }
    if (!m_listening) {
        m_listening =
            m_bus.connect(kNotificationsService, kNotificationsPath, kNotificationsInterface,
                          QStringLiteral("NotificationClosed"), this, SLOT(onNotificationClosed(uint, uint)));
    }
    // Asking the server who it is proves there is one before the first notification relies on it.
    const QDBusMessage request =
        QDBusMessage::createMethodCall(kNotificationsService, kNotificationsPath, kNotificationsInterface,
                                       QStringLiteral("GetServerInformation"));
    QPointer<DesktopNotificationPlugin> self(this);
    ReplyAwaiter awaiter{m_bus.asyncCall(request), this};
    const QDBusMessage reply = co_await awaiter;
    if (!self)
        co_return Result::failure(QStringLiteral("notification service closed"));
    if (reply.type() != QDBusMessage::ReplyMessage)
        co_return Result::failure(errorText(reply));
    // Whether bodies are read as markup. A server that does not answer is taken to read markup: an escaped
    // body reads oddly there at worst, an unescaped one could show a stranger's link or remote image.
    ReplyAwaiter capabilitiesAwaiter{m_bus.asyncCall(QDBusMessage::createMethodCall(
                                         kNotificationsService, kNotificationsPath, kNotificationsInterface,
                                         QStringLiteral("GetCapabilities"))),
                                     this};
    const QDBusMessage capabilities = co_await capabilitiesAwaiter;
    if (!self)
        co_return Result::failure(QStringLiteral("notification service closed"));
    m_bodyMarkup =
        capabilities.type() != QDBusMessage::ReplyMessage || capabilities.arguments().isEmpty() ||
        capabilities.arguments().constFirst().toStringList().contains(QStringLiteral("body-markup"));
    m_appName = appName;
    m_started = true;
    co_return Result::success();
}

QCoro::Task<NotificationService::Result> DesktopNotificationPlugin::show(qint64 id, Notification notification)
{
    if (!m_started)
        co_return Result::failure(QStringLiteral("notification service not started"));
    QDBusMessage request = QDBusMessage::createMethodCall(kNotificationsService, kNotificationsPath,
                                                          kNotificationsInterface, QStringLiteral("Notify"));
    request.setArguments(notifyArguments(m_appName, m_shown.value(id, 0), notification, m_bodyMarkup));
    QPointer<DesktopNotificationPlugin> self(this);
    ReplyAwaiter awaiter{m_bus.asyncCall(request), this};
    const QDBusMessage reply = co_await awaiter;
    if (!self)
        co_return Result::failure(QStringLiteral("notification service closed"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return Result::failure(errorText(reply));
    bool ok = false;
    const quint32 serverId = reply.arguments().constFirst().toUInt(&ok);
    if (!ok)
        co_return Result::failure(QStringLiteral("the notification server answered no notification id"));
    // A server number belongs to one notification: an id that pointed at it before now points nowhere.
    for (auto it = m_shown.begin(); it != m_shown.end();) {
        if (it.value() == serverId && it.key() != id)
            it = m_shown.erase(it);
        else
            ++it;
    }
    m_shown.insert(id, serverId);
    co_return Result::success();
}

void DesktopNotificationPlugin::close(qint64 id)
{
    const auto it = m_shown.constFind(id);
    if (it == m_shown.constEnd())
        return;
    QDBusMessage request =
        QDBusMessage::createMethodCall(kNotificationsService, kNotificationsPath, kNotificationsInterface,
                                       QStringLiteral("CloseNotification"));
    request << it.value();
    m_bus.asyncCall(request);
}

void DesktopNotificationPlugin::closeAll()
{
    const QList<qint64> ids = m_shown.keys();
    for (const qint64 id : ids)
        close(id);
}

void DesktopNotificationPlugin::onNotificationClosed(uint serverId, uint)
{
    for (auto it = m_shown.begin(); it != m_shown.end(); ++it) {
        if (it.value() == serverId) {
            const qint64 id = it.key();
            m_shown.erase(it);
            emit closed(id);
            return;
        }
    }
}
