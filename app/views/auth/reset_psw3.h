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
class QToolButton;

// Password reset, step 3: the new password (6 to 12 UTF-16 units of any kind). Success closes every page
// above the first page of the navigator, so a reset begun on the login page ends there.
class ResetPsw3 : public AuthFormPage {
    Q_OBJECT
public:
    static constexpr int kMinLength = 6;
    static constexpr int kMaxLength = 12;

    // `argument` is the form map of step 2 ("tel" and "code"; the route argument, absent when none).
    explicit ResetPsw3(std::optional<QVariant> argument = std::nullopt, QWidget *parent = nullptr);

    const std::optional<QVariant> &argument() const { return m_argument; }

    void handleSubmit();

    const QVariantMap &form() const;
    QLineEdit *passwordField() const;
    QToolButton *eyeMark() const { return m_eye; }
    PillButton *button() const { return m_button; }

private:
    QCoro::Task<void> save();

    std::optional<QVariant> m_argument;
    AuthForm *m_form = nullptr;
    LoginInputRow *m_password = nullptr;
    QToolButton *m_eye = nullptr;
    PillButton *m_button = nullptr;
};
