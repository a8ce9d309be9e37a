#pragma once

#include <qcoro/qcorotask.h>

class QWidget;

class LoginRouter
{
public:
    // Shows the login-required dialog from `context` and completes without waiting for it.
    static QCoro::Task<void> goToLogin(QWidget *context);
};
