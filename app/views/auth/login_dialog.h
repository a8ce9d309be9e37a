#pragma once

#include "app/views/auth/widgets/dialog_card.h"

// The login-required dialog: tells a visitor that the action needs an account. "我再逛逛" closes it;
// "前往登录" closes it and then opens the password login page on the dialog's navigator.
class LoginDialog : public DialogCard {
    Q_OBJECT
public:
    explicit LoginDialog(QWidget *parent = nullptr);

    QLabel *contentLabel() const { return m_content; }

private:
    QLabel *m_content = nullptr;
};
