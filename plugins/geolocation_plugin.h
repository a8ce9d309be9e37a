#pragma once

#include "engine/services/location_service.h"

#include <QDBusObjectPath>
#include <QObject>

class PluginRegistrar;

// The position from the desktop's location service (GeoClue on the system bus). Each request starts a client,
// takes the first fix or gives up after the time-out, and stops the client again.
class GeolocationPlugin : public QObject, public LocationService {
    Q_OBJECT
public:
    static void registerWith(PluginRegistrar &registrar);

    explicit GeolocationPlugin(QObject *parent = nullptr);

    bool serviceEnabled() const override;
    QCoro::Task<std::optional<Position>> currentPosition(int timeoutMs) override;

signals:
    void locationUpdated(const QString &locationPath);

private slots:
    void onLocationUpdated(const QDBusObjectPath &oldPath, const QDBusObjectPath &newPath);
};
