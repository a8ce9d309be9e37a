#pragma once

#include <QApplication>

// The host's application object. An exception that escapes an event handler would otherwise unwind out of
// the event loop and end the program; here it is caught at dispatch and handed to the engine's error hook
// (the app's diagnostics records it), and the event loop carries on.
class HostApplication : public QApplication {
    Q_OBJECT
public:
    HostApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};
