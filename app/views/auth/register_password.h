#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include "app/views/auth/widgets/auth_form_page.h"

class LoginInputRow;
class PillButton;
class QLineEdit;
class QToolButton;

// The last step of registration: the password, typed twice. One eye shows or hides both fields. A password
// that passes the rule and matches its confirmation is sent with the phone, the SMS code and the invite code
// as one registration login; its success signs the new user in like any login.
class RegisterPassword : public AuthFormPage {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 20;

    RegisterPassword(QString phone, QString code, QString invitCode, QWidget *parent = nullptr);

    // Whether `password` passes the registration rule: 6 to 20 printable ASCII characters from "!" to "~".
    static bool passwordAllowed(const QString &password);

    // The button's action.
    void submit();
    bool submitting() const { return m_submitting; }
    bool hidden() const { return m_hidden; }

    QLineEdit *passwordField() const;
    QLineEdit *confirmField() const;
    QToolButton *eyeMark() const { return m_eye; }
    PillButton *button() const { return m_button; }

private:
    QCoro::Task<void> registerUser(QString password);
    void setSubmitting(bool submitting);
    void setHidden(bool hidden);

    QString m_phone;
    QString m_code;
    QString m_invitCode;
    bool m_submitting = false;
    bool m_hidden = true;
    LoginInputRow *m_password = nullptr;
    LoginInputRow *m_confirm = nullptr;
    QToolButton *m_eye = nullptr;
    PillButton *m_button = nullptr;
};
