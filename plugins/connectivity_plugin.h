#pragma once

#include "engine/services/connectivity_service.h"

class PluginRegistrar;

// Network reachability and transport from Qt's network-information backend (NetworkManager on this platform).
// The backend is loaded when the status is first asked for or listened to, not at start-up.
class ConnectivityPlugin : public ConnectivityService {
    Q_OBJECT
public:
    static void registerWith(PluginRegistrar &registrar);

    explicit ConnectivityPlugin(QObject *parent = nullptr);

    Status status() const override;
    QCoro::Task<Status> check() override;

protected:
    void connectNotify(const QMetaMethod &signal) override;

private:
    void ensureBackend() const;
    Status readStatus() const;
    void refresh();

    mutable bool m_backendTried = false;
    mutable Status m_status = Status::Other;
};
