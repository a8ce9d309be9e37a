#pragma once

#include <QVariant>
#include <QVariantMap>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/views/auth/widgets/auth_form_page.h"

class AuthForm;
class LoginInputRow;
class QLineEdit;
class SmsCodeButton;

// The step of a phone flow that asks for the SMS code sent to the number of the route argument: the code row
// with its send button (the code of the page's scene), then the main button. An empty code is refused with a
// toast; a typed one goes to the page's own `submit`.
class SmsCodeStepPage : public AuthFormPage {
    Q_OBJECT
public:
    // The object names of the page's rows and button.
    struct Names {
        QString codeRow;
        QString code;
        QString button;
    };

    // The route argument: the phone number (absent when the route carried none).
    const std::optional<QVariant> &argument() const { return m_argument; }

    void handleSubmit();

    const QVariantMap &form() const;
    QLineEdit *codeField() const;
    SmsCodeButton *codeButton() const { return m_codeButton; }
    PillButton *button() const { return m_button; }

protected:
    SmsCodeStepPage(std::optional<QVariant> argument, const QString &title, const QString &subtitle,
                    QString scene, const QString &buttonText, const Names &names, QWidget *parent);

    AuthForm *authForm() const { return m_form; }
    // The typed code's work (checking it, then the flow's next step).
    virtual void submit() = 0;

private:
    QCoro::Task<bool> requestCode();

    std::optional<QVariant> m_argument;
    QString m_scene;
    AuthForm *m_form = nullptr;
    LoginInputRow *m_code = nullptr;
    SmsCodeButton *m_codeButton = nullptr;
    PillButton *m_button = nullptr;
};
