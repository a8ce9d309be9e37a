#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

#include <optional>

// The desktop portal's settings interface as far as the colour scheme goes: Read answers the value the test
// chose (wrapped twice, as the portal does) or the portal's "not found" error, and SettingChanged is sent on
// demand.
class FakePortalSettings : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    FakePortalSettings(QObject *owner, const QDBusConnection &bus) : QDBusAbstractAdaptor(owner), m_bus(bus)
    {
    }

    std::optional<uint> colorScheme;
    int reads = 0;

    void announce(const QString &nameSpace, const QString &key, uint value)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        signal << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
        m_bus.send(signal);
    }

public slots:
    QDBusVariant Read(const QString &nameSpace, const QString &key, const QDBusMessage &message)
    {
        ++reads;
        if (nameSpace == QStringLiteral("org.freedesktop.appearance") &&
            key == QStringLiteral("color-scheme") && colorScheme)
            return QDBusVariant(QVariant::fromValue(QDBusVariant(*colorScheme)));
        message.setDelayedReply(true);
        m_bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                            QStringLiteral("Requested setting not found")));
        return QDBusVariant();
    }

private:
    QDBusConnection m_bus;
};
