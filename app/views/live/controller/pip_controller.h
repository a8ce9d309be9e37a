#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

// The picture-in-picture controller of the live rooms. One is registered once the user has agreed to the
// privacy terms; the live rooms give it its behaviour.
class PipController : public QObject {
    Q_OBJECT
public:
    // The registered controller, nullptr before the registration.
    static PipController *registered();
    // Registers a controller unless one is registered already; answers the registered one.
    static PipController &ensureRegistered();

    // Starts or ends picture-in-picture as the open rooms need it. The desktop host offers no
    // picture-in-picture facility, so there is nothing to start or end: it completes at once. Callers start
    // it without waiting (after the floating-window permission, and when a room is torn down).
    QCoro::Task<void> pipInit();

private:
    PipController() = default;
};
