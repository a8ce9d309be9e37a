#pragma once

#include <QVariantMap>

#include "app/views/auth/widgets/auth_form_page.h"

class AuthForm;
class LoginInputRow;
class PillButton;
class QLineEdit;
class QToolButton;

// Password reset, step 1: the phone number. Signed in with a phone, the page is fixed to that number (a user
// resets the password of the own number only); signed out the field starts empty and editable.
class ResetPsw1 : public AuthFormPage {
    Q_OBJECT
public:
    explicit ResetPsw1(QWidget *parent = nullptr);

    void handleSubmit();
    void handleClear();

    const QVariantMap &form() const;
    bool editable() const { return m_editable; }
    QLineEdit *phoneField() const;
    QToolButton *clearMark() const { return m_clear; }
    PillButton *button() const { return m_button; }

private:
    AuthForm *m_form = nullptr;
    bool m_editable = true;
    LoginInputRow *m_phone = nullptr;
    QToolButton *m_clear = nullptr;
    PillButton *m_button = nullptr;
};
