#pragma once

#include <QString>

#include <chrono>
#include <stdexcept>

#include <qcoro/qcorotask.h>

class QWidget;

// No overlay host has been set yet (the app root is not built).
class ToastHostMissingError : public std::runtime_error {
public:
    ToastHostMissingError() : std::runtime_error("no overlay host for toasts") {}
};

// The app's short notice: one text over every page of the root navigator for 1.5 s. At most one is on
// screen; a new one replaces the showing one at once. Toasts never take a click.
class IMToast {
public:
    // Display time, and the wait of showToast. Both run on ui_clock (tests drive it by hand).
    static inline std::chrono::milliseconds displayDuration{1500};

    // The app root calls this with its overlay host; toasts are laid over it. nullptr detaches.
    static void setOverlayHost(QWidget *host);
    static QWidget *overlayHost();

    // Shows the toast; the task completes displayDuration after it was shown (also when replaced
    // meanwhile). Callers need not await it. Without an overlay host nothing is shown and the task fails
    // with ToastHostMissingError.
    static QCoro::Task<void> showToast(QString text);
    // Shows the toast the same way; the task completes at once.
    static QCoro::Task<void> showError(QString text);
    // Shows the toast and waits for nothing; without an overlay host (no app root yet) there is nowhere to
    // show it, which is not an error: nothing is shown.
    static void showDetached(const QString &text);

    // The toast on screen, or nullptr.
    static QWidget *currentToast();
    static QString currentText();
};
