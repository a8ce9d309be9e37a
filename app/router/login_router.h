#pragma once

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

class LoginRouter {
public:
    // Builds the login-required dialog (it belongs to the sign-in feature; the app root installs it).
    using DialogBuilder = std::function<QWidget *()>;

    // Shows the login-required dialog from `context` and completes without waiting for it. Without an
    // installed builder nothing is shown.
    static QCoro::Task<void> goToLogin(QWidget *context);

    // The guard in front of every action that needs an account: true when a user is signed in; otherwise
    // shows the login-required dialog from `context` and returns false.
    static bool ensureSignedIn(QWidget *context);

    static void setDialogBuilder(DialogBuilder builder);
};
