#pragma once

#include <QVariant>
#include <QVariantMap>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/views/auth/widgets/auth_form_page.h"

class AuthForm;
class LoginInputRow;
class PillButton;
class QLineEdit;
class SmsCodeButton;

// Password reset, step 2: the SMS code (scene "password_change") sent to the phone of step 1, checked by the
// service before step 3 opens.
class ResetPsw2 : public AuthFormPage {
    Q_OBJECT
public:
    // `argument` is the phone number (the route argument; absent when the route carried none).
    explicit ResetPsw2(std::optional<QVariant> argument = std::nullopt, QWidget *parent = nullptr);

    const std::optional<QVariant> &argument() const { return m_argument; }

    void handleSubmit();

    const QVariantMap &form() const;
    QLineEdit *codeField() const;
    SmsCodeButton *codeButton() const { return m_codeButton; }
    PillButton *button() const { return m_button; }

private:
    QCoro::Task<bool> requestCode();
    QCoro::Task<void> check();

    std::optional<QVariant> m_argument;
    AuthForm *m_form = nullptr;
    LoginInputRow *m_code = nullptr;
    SmsCodeButton *m_codeButton = nullptr;
    PillButton *m_button = nullptr;
};
