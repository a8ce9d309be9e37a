#pragma once

#include <QVariantMap>

#include "app/views/auth/widgets/auth_form_page.h"

class AuthForm;
class LoginInputRow;
class PillButton;
class QLineEdit;
class QToolButton;

// Phone change, step 1: the new number. Its button reads "获取验证码" but only checks the number and puts
// step 2 in its place, where the code is requested.
class ResetPhone1 : public AuthFormPage {
    Q_OBJECT
public:
    explicit ResetPhone1(QWidget *parent = nullptr);

    void handleSubmit();
    void handleClear();

    const QVariantMap &form() const;
    QLineEdit *phoneField() const;
    QToolButton *clearMark() const { return m_clear; }
    PillButton *button() const { return m_button; }

private:
    AuthForm *m_form = nullptr;
    LoginInputRow *m_phone = nullptr;
    QToolButton *m_clear = nullptr;
    PillButton *m_button = nullptr;
};
