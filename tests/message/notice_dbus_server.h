#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

// A desktop notification server on a private bus: numbers notifications as a real one does (a replaced
// notification keeps its number) and records every Notify call.
class FakeNotificationServer : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString appName;
        uint replacesId = 0;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
        uint answered = 0;
    };

    explicit FakeNotificationServer(QObject *owner) : QDBusAbstractAdaptor(owner) {}

    QList<Call> calls;
    QSet<uint> onScreen;

    // The user dismissed notification `id`.
    void dismiss(uint id)
    {
        onScreen.remove(id);
        emit NotificationClosed(id, 2);
    }

public slots:
    uint Notify(const QString &appName, uint replacesId, const QString &icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout)
    {
        const uint id = replacesId != 0 && onScreen.contains(replacesId) ? replacesId : m_next++;
        onScreen.insert(id);
        calls.append({appName, replacesId, icon, summary, body, actions, hints, expireTimeout, id});
        return id;
    }
    void CloseNotification(uint id)
    {
        if (onScreen.remove(id))
            emit NotificationClosed(id, 3);
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion)
    {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("fake-notifications");
    }

signals:
    void NotificationClosed(uint id, uint reason);

private:
    uint m_next = 41;
};
