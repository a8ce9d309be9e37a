#include "plugins/geolocation_plugin.h"

#include "engine/plugin_registrar.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorosignal.h>

namespace {

const QString kService = QStringLiteral("org.freedesktop.GeoClue2");
const QString kClientInterface = QStringLiteral("org.freedesktop.GeoClue2.Client");
const QString kLocationInterface = QStringLiteral("org.freedesktop.GeoClue2.Location");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// GeoClue's accuracy level "exact".
constexpr quint32 kAccuracyExact = 8;

QCoro::Task<QDBusMessage> callAsync(const QDBusMessage &message)
{
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(message));
    co_await qCoro(watcher, &QDBusPendingCallWatcher::finished);
    const QDBusMessage reply = watcher->reply();
    watcher->deleteLater();
    co_return reply;
}

QDBusMessage clientPropertySet(const QString &path, const QString &name, const QVariant &value)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, kProperties, QStringLiteral("Set"));
    message << kClientInterface << name << QVariant::fromValue(QDBusVariant(value));
    return message;
}

} // namespace

void GeolocationPlugin::registerWith(PluginRegistrar &registrar)
{
    registrar.registerService<LocationService>(std::make_shared<GeolocationPlugin>());
}

GeolocationPlugin::GeolocationPlugin(QObject *parent) : QObject(parent) {}

bool GeolocationPlugin::serviceEnabled() const
{
    return QDBusConnection::systemBus().isConnected();
}

void GeolocationPlugin::onLocationUpdated(const QDBusObjectPath &, const QDBusObjectPath &newPath)
{
    emit locationUpdated(newPath.path());
}

QCoro::Task<std::optional<LocationService::Position>> GeolocationPlugin::currentPosition(int timeoutMs)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        co_return std::nullopt;
    QPointer<GeolocationPlugin> self(this);

    const QDBusMessage client = co_await callAsync(QDBusMessage::createMethodCall(
        kService, QStringLiteral("/org/freedesktop/GeoClue2/Manager"),
        QStringLiteral("org.freedesktop.GeoClue2.Manager"), QStringLiteral("GetClient")));
    if (!self || client.type() != QDBusMessage::ReplyMessage || client.arguments().isEmpty())
        co_return std::nullopt;
    const QString clientPath = client.arguments().first().value<QDBusObjectPath>().path();

    if ((co_await callAsync(
             clientPropertySet(clientPath, QStringLiteral("DesktopId"), QVariant(QStringLiteral("telvi")))))
                .type() != QDBusMessage::ReplyMessage ||
        !self)
        co_return std::nullopt;
    co_await callAsync(
        clientPropertySet(clientPath, QStringLiteral("RequestedAccuracyLevel"), QVariant(kAccuracyExact)));
    if (!self)
        co_return std::nullopt;

    bus.connect(kService, clientPath, kClientInterface, QStringLiteral("LocationUpdated"), this,
                SLOT(onLocationUpdated(QDBusObjectPath, QDBusObjectPath)));
    QTimer timeout;
    timeout.setSingleShot(true);
    QString locationPath;
    const QDBusMessage started = co_await callAsync(
        QDBusMessage::createMethodCall(kService, clientPath, kClientInterface, QStringLiteral("Start")));
    if (self && started.type() == QDBusMessage::ReplyMessage) {
        timeout.start(timeoutMs);
        // Whichever comes first: the fix or the time-out (which emits an empty path).
        connect(&timeout, &QTimer::timeout, this, [this] { emit locationUpdated(QString()); });
        locationPath = co_await qCoro(this, &GeolocationPlugin::locationUpdated);
    }
    if (!self)
        co_return std::nullopt;
    bus.disconnect(kService, clientPath, kClientInterface, QStringLiteral("LocationUpdated"), this,
                   SLOT(onLocationUpdated(QDBusObjectPath, QDBusObjectPath)));
    co_await callAsync(
        QDBusMessage::createMethodCall(kService, clientPath, kClientInterface, QStringLiteral("Stop")));
    if (!self || locationPath.isEmpty() || locationPath == QStringLiteral("/"))
        co_return std::nullopt;

    QDBusMessage getAll =
        QDBusMessage::createMethodCall(kService, locationPath, kProperties, QStringLiteral("GetAll"));
    getAll << kLocationInterface;
    const QDBusMessage properties = co_await callAsync(getAll);
    if (properties.type() != QDBusMessage::ReplyMessage || properties.arguments().isEmpty())
        co_return std::nullopt;
    const QVariantMap values = qdbus_cast<QVariantMap>(properties.arguments().first());
    Position position;
    position.latitude = values.value(QStringLiteral("Latitude")).toDouble();
    position.longitude = values.value(QStringLiteral("Longitude")).toDouble();
    position.accuracyMeters = values.value(QStringLiteral("Accuracy"), -1.0).toDouble();
    position.timestamp = QDateTime::currentDateTimeUtc();
    co_return position;
}
