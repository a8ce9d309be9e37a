#pragma once

#include <QObject>

// The picture-in-picture controller of the live rooms. One is registered once the user has agreed to the
// privacy terms; the live rooms give it its behaviour.
class PipController : public QObject {
    Q_OBJECT
public:
    // The registered controller, nullptr before the registration.
    static PipController *registered();
    // Registers a controller unless one is registered already; answers the registered one.
    static PipController &ensureRegistered();

private:
    PipController() = default;
};
