#pragma once

#include <QWidget>

// The login-required dialog: tells a visitor to sign in and offers the way to the login page.
class LoginDialog : public QWidget {
    Q_OBJECT
public:
    explicit LoginDialog(QWidget *parent = nullptr);

    QSize sizeHint() const override { return QSize(300, 170); }
};
