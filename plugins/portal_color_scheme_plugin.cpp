/*
 * Keeps a light or dark scheme in step with the desktop portal over D-Bus. The constructor
 * subscribes to changes and then sends an asynchronous read; both routes pass the value through
 * unwrap and schemeFromPortal into apply. Without a bus connection nothing is sent and the scheme
 * stays Unknown.
 */
#include "plugins/portal_color_scheme_plugin.h"

#include "engine/plugin_registrar.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

// Older portals answer Read with the value wrapped in one more variant.
std::optional<quint32> unwrap(QVariant value)
{
    // Peels at most three layers, so nesting is bounded: a variant holding a variant holding 1
    // takes two passes, and the 1 then maps to Dark.
    for (int depth = 0;
         depth < 3 && value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>();
         ++depth)
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const quint32 number = value.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

} // namespace

std::shared_ptr<PortalColorSchemePlugin> PortalColorSchemePlugin::registerWith(PluginRegistrar &registrar)
{
    auto service = std::make_shared<PortalColorSchemePlugin>();
    registrar.registerService<ColorSchemeService>(service);
    return service;
}

ColorSchemeService::Scheme PortalColorSchemePlugin::schemeFromPortal(std::optional<quint32> value)
{
    if (!value)
        return Scheme::Unknown;
    switch (*value) {
    case 1:
        return Scheme::Dark;
    case 2:
        return Scheme::Light;
    default:
        return Scheme::Unknown;
    }
}

PortalColorSchemePlugin::PortalColorSchemePlugin(const QDBusConnection &bus, QObject *parent)
    : ColorSchemeService(parent), m_bus(bus)
{
    if (!m_bus.isConnected())
        return;
    // Subscribed before the first read, so a change made while that read is under way still
    // arrives.
    m_bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                  SLOT(onSettingChanged(QDBusMessage)));
    refresh();
}

void PortalColorSchemePlugin::refresh()
{
    if (!m_bus.isConnected())
        return;
    QDBusMessage read = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface,
                                                       QStringLiteral("Read"));
    read << kAppearance << kColorScheme;
    // The watcher is a child of this object, so destroying the plugin during a pending call also
    // drops the callback.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusMessage reply = call->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return; // no portal, or no such setting: the scheme stays unknown
        apply(schemeFromPortal(unwrap(reply.arguments().first())));
    });
}

void PortalColorSchemePlugin::onSettingChanged(const QDBusMessage &message)
{
    const QVariantList arguments = message.arguments();
    // The signal carries namespace, key and value, and is sent for other settings too. The size
    // test comes first to keep the indexes below in range.
    if (arguments.size() < 3 || arguments.at(0).toString() != kAppearance ||
        arguments.at(1).toString() != kColorScheme)
        return;
    apply(schemeFromPortal(unwrap(arguments.at(2))));
}

void PortalColorSchemePlugin::apply(Scheme scheme)
{
    // A refresh that reads 1 while the scheme is already Dark stops here and emits nothing.
    if (scheme == m_scheme)
        return;
    // Stored before the signal, so a listener that calls scheme() sees the new value.
    m_scheme = scheme;
    emit schemeChanged(m_scheme);
}
