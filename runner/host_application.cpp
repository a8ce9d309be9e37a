#include "runner/host_application.h"

#include <exception>

#include "engine/engine_errors.h"

HostApplication::HostApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool HostApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        engine_errors::report(std::current_exception(), "event dispatch");
        // Not handled: the event counts as ignored by its receiver.
        return false;
    }
}
