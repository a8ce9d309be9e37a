#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

// Whether the machine has a network connection, and of which kind.
class ConnectivityService : public QObject {
    Q_OBJECT
public:
    enum class Status { None, Ethernet, Wifi, Mobile, Vpn, Other };
    Q_ENUM(Status)

    using QObject::QObject;
    ~ConnectivityService() override = default;

    virtual Status status() const = 0;
    // Asks the system again rather than returning the cached status.
    virtual QCoro::Task<Status> check() = 0;

signals:
    void statusChanged(ConnectivityService::Status status);
};
