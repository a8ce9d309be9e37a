/*
 * Keeps a cached connection status, translated from QNetworkInformation. The first status(),
 * check() or listener on statusChanged loads the backend; from then on its change signals lead to
 * refresh(), which rereads the state and announces only real changes.
 */
#include "plugins/connectivity_plugin.h"

#include "engine/plugin_registrar.h"

#include <QMetaMethod>
#include <QNetworkInformation>

void ConnectivityPlugin::registerWith(PluginRegistrar &registrar)
{
    registrar.registerService<ConnectivityService>(std::make_shared<ConnectivityPlugin>());
}

ConnectivityPlugin::ConnectivityPlugin(QObject *parent) : ConnectivityService(parent) {}

// Const so that status() can call it: the cached fields are mutable, and the cast supplies the
// non-const receiver that the connections need.
void ConnectivityPlugin::ensureBackend() const
{
    if (m_backendTried)
        return;
    // Set before the attempt, so a failed load is not repeated on every query.
    m_backendTried = true;
    auto *self = const_cast<ConnectivityPlugin *>(this);
    if (QNetworkInformation::loadDefaultBackend() ||
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        QNetworkInformation *info = QNetworkInformation::instance();
        connect(info, &QNetworkInformation::reachabilityChanged, self, &ConnectivityPlugin::refresh);
        connect(info, &QNetworkInformation::transportMediumChanged, self, &ConnectivityPlugin::refresh);
        connect(info, &QNetworkInformation::isBehindCaptivePortalChanged, self, &ConnectivityPlugin::refresh);
    }
    // Fills the cache without emitting; the first value is no change.
    m_status = readStatus();
}

ConnectivityService::Status ConnectivityPlugin::status() const
{
    ensureBackend();
    return m_status;
}

void ConnectivityPlugin::connectNotify(const QMetaMethod &signal)
{
    // Without this, a listener that never asks for the status would hear nothing, as no backend
    // would be feeding refresh().
    if (signal == QMetaMethod::fromSignal(&ConnectivityService::statusChanged))
        ensureBackend();
    ConnectivityService::connectNotify(signal);
}

ConnectivityService::Status ConnectivityPlugin::readStatus() const
{
    const QNetworkInformation *info = QNetworkInformation::instance();
    // Without a backend nothing can be known; assume a connection rather than blocking every request.
    if (info == nullptr)
        return Status::Other;
    // Reachability is judged before the medium: Disconnected gives None even if a medium is
    // reported, while Online over WiFi goes on to the second switch and gives Wifi.
    switch (info->reachability()) {
    case QNetworkInformation::Reachability::Disconnected:
        return Status::None;
    case QNetworkInformation::Reachability::Unknown:
        return Status::Other;
    default:
        break;
    }
    switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::Ethernet:
        return Status::Ethernet;
    case QNetworkInformation::TransportMedium::WiFi:
        return Status::Wifi;
    case QNetworkInformation::TransportMedium::Cellular:
        return Status::Mobile;
    default:
        return Status::Other;
    }
}

void ConnectivityPlugin::refresh()
{
    const Status now = readStatus();
    // One network change can raise several of the connected signals; only the first that alters
    // the status is passed on.
    if (now == m_status)
        return;
    m_status = now;
    emit statusChanged(m_status);
}

QCoro::Task<ConnectivityService::Status> ConnectivityPlugin::check()
{
    ensureBackend();
    refresh();
    co_return m_status;
}
