#pragma once

#include "engine/services/color_scheme_service.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <optional>

class PluginRegistrar;

// The system's light or dark preference, read from the desktop portal's "color-scheme" setting
// (namespace "org.freedesktop.appearance") and followed as it changes. This is the one place the preference
// is read: the app's theme and the host's title bar both listen to this service.
class PortalColorSchemePlugin : public ColorSchemeService {
    Q_OBJECT
public:
    // Registers the service itself (it is no plugin of the fixed registration order).
    static std::shared_ptr<PortalColorSchemePlugin> registerWith(PluginRegistrar &registrar);

    // 1 prefers dark, 2 prefers light; 0 (no preference), other values and a missing setting are Unknown.
    static Scheme schemeFromPortal(std::optional<quint32> value);

    // `bus` is the session bus unless a test hands in its own.
    explicit PortalColorSchemePlugin(const QDBusConnection &bus = QDBusConnection::sessionBus(),
                                     QObject *parent = nullptr);

    Scheme scheme() const override { return m_scheme; }

    // Reads the setting again (asynchronously; schemeChanged follows when it differs).
    void refresh();

private slots:
    void onSettingChanged(const QDBusMessage &message);

private:
    void apply(Scheme scheme);

    QDBusConnection m_bus;
    Scheme m_scheme = Scheme::Unknown;
};
