#pragma once

#include "engine/services/notification_service.h"

#include <QDBusConnection>
#include <QHash>

#include <memory>

class PluginRegistrar;

// Desktop notifications through the freedesktop notification server on the session bus
// (org.freedesktop.Notifications). Notifications carry no actions and ask the server for no sound.
// The server numbers notifications itself; this keeps which server number shows which of the app's ids,
// so a second notification under a shown id replaces that one.
class DesktopNotificationPlugin : public NotificationService {
    Q_OBJECT
public:
    // Registers the service itself; the host does so beside the colour-scheme service (it is no plugin of
    // the fixed registration order).
    static std::shared_ptr<DesktopNotificationPlugin> registerWith(PluginRegistrar &registrar);

    // The Notify call's arguments for one notification, exposed so its form can be checked without a
    // server: app name, replaced number, icon, summary, body, actions, hints, expiry. The texts are plain:
    // for a server that reads the body as markup (`bodyMarkup`) the body is escaped, so that no text shows
    // as a link, an image or a style. The summary is plain text for every server.
    static QList<QVariant> notifyArguments(const QString &appName, quint32 replacesId,
                                           const Notification &notification, bool bodyMarkup);

    // `bus` is the session bus unless a test hands in its own. Nothing is sent before initialize().
    explicit DesktopNotificationPlugin(const QDBusConnection &bus = QDBusConnection::sessionBus(),
                                       QObject *parent = nullptr);

    QCoro::Task<Result> initialize(QString appName) override;
    QCoro::Task<Result> show(qint64 id, Notification notification) override;
    void close(qint64 id) override;
    void closeAll() override;

private slots:
    void onNotificationClosed(uint serverId, uint reason);

private:
    QDBusConnection m_bus;
    QString m_appName;
    bool m_started = false;
    bool m_listening = false;
    // The server reads bodies as markup ("body-markup" among its capabilities); assumed until it says not.
    bool m_bodyMarkup = true;
    // The app's id -> the server's number of the notification still on screen under it.
    QHash<qint64, quint32> m_shown;
};
