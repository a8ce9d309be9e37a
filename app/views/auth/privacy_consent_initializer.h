#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

// What may start only after the user has agreed to the privacy terms, run once per process by the launch
// page: the storage client learns its token endpoint, the chosen chat bubble is read and the
// picture-in-picture controller is registered. The app root asks whether it has run.
class PrivacyConsentInitializer {
public:
    static inline const char kTokenEndpointPath[] = "/io-user/api/file/token";

    // Runs the setup unless it ran to its end before in this process; a call while one runs joins it. An
    // error of a step ends the call with that error and leaves the flag unset, so the next call repeats the
    // whole setup. `context` is the page that asks.
    static QCoro::Task<void> initialize(QPointer<QWidget> context);

    static bool hasInitialized();
    // Set at the end of the setup.
    static void markInitialized();
    // Tests only: back to "not run".
    static void resetForTest();
};
