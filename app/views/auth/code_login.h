#pragma once

#include <QColor>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include "app/views/auth/agreement_dialog.h"
#include "app/views/auth/widgets/auth_form_page.h"

class AuthForm;
class ConsentRow;
class LoginInputRow;
class PillButton;
class QLabel;
class QLineEdit;
class QToolButton;
class SmsCodeButton;

// Sign-in with a phone number and an SMS code. In login mode it sits in the desktop login frame; in
// registration mode (the second step of registration, with the verified invite code) it stands alone without
// a back button, checks the code with the service and leads on to the password step. The form map holds
// "tel", "code" and "agree"; the submit button is disabled while a submission runs.
class CodeLogin : public AuthFormPage, public OnDialogClickListener {
    Q_OBJECT
public:
    explicit CodeLogin(bool isRegister, QString invitCode = QString(), QWidget *parent = nullptr);

    bool isRegister() const { return m_isRegister; }
    QString invitCode() const { return m_invitCode; }

    // The code button's check before it asks for a code.
    bool checkPhone();
    // The submit button's action: checks, asks for consent, then signs in or checks the code.
    void handleSubmit();
    // The consent dialog's confirmation: consent given, and the submission starts without a second check.
    void onConfirm() override;
    void handleClear();

    const QVariantMap &form() const;
    QColor buttonColor() const;
    bool submitting() const { return m_submitting; }

    QLineEdit *phoneField() const;
    QLineEdit *codeField() const;
    QToolButton *clearMark() const { return m_clear; }
    SmsCodeButton *codeButton() const { return m_codeButton; }
    ConsentRow *consentRow() const { return m_consent; }
    PillButton *submitButton() const { return m_button; }
    QLabel *passwordLoginLink() const { return m_passwordLogin; }

private:
    QCoro::Task<void> submit();
    QCoro::Task<bool> requestCode();

    bool m_isRegister = false;
    QString m_invitCode;
    bool m_submitting = false;
    AuthForm *m_form = nullptr;
    LoginInputRow *m_phone = nullptr;
    LoginInputRow *m_code = nullptr;
    QToolButton *m_clear = nullptr;
    SmsCodeButton *m_codeButton = nullptr;
    ConsentRow *m_consent = nullptr;
    PillButton *m_button = nullptr;
    QLabel *m_passwordLogin = nullptr;
};
