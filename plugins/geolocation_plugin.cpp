/*
 * Fetches a single position from GeoClue over the system bus. currentPosition() obtains a client,
 * configures and starts it, waits for one location update, stops the client and reads the location
 * object's properties. The locationUpdated signal joins the two ways the wait can end: the D-Bus
 * slot emits the new object's path, the timer an empty one. The plugin may be destroyed during any
 * wait, so a guarded pointer is checked before members are used again.
 */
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

const QString kGeoClueService = QStringLiteral("org.freedesktop.GeoClue2");
const QString kClientInterface = QStringLiteral("org.freedesktop.GeoClue2.Client");
const QString kLocationInterface = QStringLiteral("org.freedesktop.GeoClue2.Location");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// GeoClue's accuracy level "exact".
constexpr quint32 kAccuracyExact = 8;

// Sends the message without blocking and returns whatever came back. An error is returned as an
// ordinary message, so callers that depend on success check the reply type.
QCoro::Task<QDBusMessage> callAsync(const QDBusMessage &message)
{
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(message));
    // The awaiter is named first: g++ 12 may destroy a temporary inside a co_await expression twice.
    auto finished = qCoro(watcher, &QDBusPendingCallWatcher::finished);
    co_await std::move(finished);
    const QDBusMessage reply = watcher->reply();
    // Deleted later rather than at once, because this coroutine is resumed from the watcher's own
    // signal.
    watcher->deleteLater();
    co_return reply;
}

QDBusMessage clientPropertySet(const QString &path, const QString &name, const QVariant &value)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(kGeoClueService, path, kProperties, QStringLiteral("Set"));
    // The Set method expects its value as a D-Bus variant. Without the QDBusVariant wrapper a
    // number would travel as a plain integer and the call's signature would not match.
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
    // Tells only that the system bus is reachable; whether GeoClue answers shows in
    // currentPosition().
    return QDBusConnection::systemBus().isConnected();
}

void GeolocationPlugin::onLocationUpdated(const QDBusObjectPath &, const QDBusObjectPath &newPath)
{
    // The previous location is ignored; the path of the new one is all that the waiting coroutine
    // needs.
    emit locationUpdated(newPath.path());
}

QCoro::Task<std::optional<LocationService::Position>> GeolocationPlugin::currentPosition(int timeoutMs)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        co_return std::nullopt;
    QPointer<GeolocationPlugin> self(this);

    // Every message is named before its co_await: g++ 12 may destroy temporaries inside one twice.
    const QDBusMessage getClient = QDBusMessage::createMethodCall(
        kGeoClueService, QStringLiteral("/org/freedesktop/GeoClue2/Manager"),
        QStringLiteral("org.freedesktop.GeoClue2.Manager"), QStringLiteral("GetClient"));
    const QDBusMessage client = co_await callAsync(getClient);
    // The reply type is checked before the arguments, since an error reply carries no client path.
    if (!self || client.type() != QDBusMessage::ReplyMessage || client.arguments().isEmpty())
        co_return std::nullopt;
    const QString clientPath = client.arguments().first().value<QDBusObjectPath>().path();

    // GeoClue wants to know the application before a client may start, so this comes before Start
    // and a refusal ends the request.
    const QDBusMessage setDesktopId =
        clientPropertySet(clientPath, QStringLiteral("DesktopId"), QVariant(QStringLiteral("telvi")));
    const QDBusMessage desktopIdSet = co_await callAsync(setDesktopId);
    if (desktopIdSet.type() != QDBusMessage::ReplyMessage || !self)
        co_return std::nullopt;
    const QDBusMessage setAccuracy =
        clientPropertySet(clientPath, QStringLiteral("RequestedAccuracyLevel"), QVariant(kAccuracyExact));
    // The reply is not examined: a refused accuracy level does not end the request.
    co_await callAsync(setAccuracy);
    if (!self)
        co_return std::nullopt;

    // Bound to this client's path. The disconnect below has to repeat the same arguments to remove
    // the subscription.
    bus.connect(kGeoClueService, clientPath, kClientInterface, QStringLiteral("LocationUpdated"), this,
                SLOT(onLocationUpdated(QDBusObjectPath, QDBusObjectPath)));
    // Lives in the coroutine's frame, so it goes away with the request and cannot fire after it.
    QTimer timeout;
    timeout.setSingleShot(true);
    QString locationPath;
    const QDBusMessage start = QDBusMessage::createMethodCall(kGeoClueService, clientPath, kClientInterface,
                                                              QStringLiteral("Start"));
    const QDBusMessage started = co_await callAsync(start);
    if (self && started.type() == QDBusMessage::ReplyMessage) {
        // The limit covers the wait for a fix, not the D-Bus calls before it. With timeoutMs at
        // 10000 and no update, the empty path arrives ten seconds after Start was answered.
        timeout.start(timeoutMs);
        // Whichever comes first: the fix or the time-out (which emits an empty path).
        connect(&timeout, &QTimer::timeout, this, [this] { emit locationUpdated(QString()); });
        auto updated = qCoro(this, &GeolocationPlugin::locationUpdated);
        locationPath = co_await std::move(updated);
    }
    if (!self)
        co_return std::nullopt;
    // Also reached when Start failed or the time ran out, so the subscription is removed and the
    // client is told to stop before the result is judged.
    bus.disconnect(kGeoClueService, clientPath, kClientInterface, QStringLiteral("LocationUpdated"), this,
                   SLOT(onLocationUpdated(QDBusObjectPath, QDBusObjectPath)));
    const QDBusMessage stop =
        QDBusMessage::createMethodCall(kGeoClueService, clientPath, kClientInterface, QStringLiteral("Stop"));
    co_await callAsync(stop);
    // An empty path means a time-out or a failed Start; "/" is the D-Bus way of naming no object.
    if (!self || locationPath.isEmpty() || locationPath == QStringLiteral("/"))
        co_return std::nullopt;

    // One call fetches all properties, so the coordinates and the accuracy belong to the same
    // reply.
    QDBusMessage getAll =
        QDBusMessage::createMethodCall(kGeoClueService, locationPath, kProperties, QStringLiteral("GetAll"));
    getAll << kLocationInterface;
    const QDBusMessage properties = co_await callAsync(getAll);
    // The plugin is not checked here because everything below works on local values only.
    if (properties.type() != QDBusMessage::ReplyMessage || properties.arguments().isEmpty())
        co_return std::nullopt;
    // The map arrives as a packed D-Bus argument, which qdbus_cast unpacks.
    const QVariantMap values = qdbus_cast<QVariantMap>(properties.arguments().first());
    Position position;
    position.latitude = values.value(QStringLiteral("Latitude")).toDouble();
    position.longitude = values.value(QStringLiteral("Longitude")).toDouble();
    // A missing accuracy becomes -1, which no real radius can be.
    position.accuracyMeters = values.value(QStringLiteral("Accuracy"), -1.0).toDouble();
    // The moment of reading, in UTC, not a time supplied by GeoClue.
    position.timestamp = QDateTime::currentDateTimeUtc();
    co_return position;
}
