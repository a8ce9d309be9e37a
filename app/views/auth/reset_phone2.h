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

// Phone change, step 2: the SMS code (scene "tel_change") sent to the new number. "完成" checks the code,
// changes the number, reloads the own user record without waiting for it and closes. The kept login is not
// rewritten: it still names the old number.
class ResetPhone2 : public AuthFormPage {
    Q_OBJECT
public:
    // `argument` is the new phone number (the route argument; absent when the route carried none).
    explicit ResetPhone2(std::optional<QVariant> argument = std::nullopt, QWidget *parent = nullptr);

    const std::optional<QVariant> &argument() const { return m_argument; }

    void handleSubmit();

    const QVariantMap &form() const;
    QLineEdit *codeField() const;
    SmsCodeButton *codeButton() const { return m_codeButton; }
    PillButton *button() const { return m_button; }

private:
    QCoro::Task<bool> requestCode();
    QCoro::Task<void> save();

    std::optional<QVariant> m_argument;
    AuthForm *m_form = nullptr;
    LoginInputRow *m_code = nullptr;
    SmsCodeButton *m_codeButton = nullptr;
    PillButton *m_button = nullptr;
};
