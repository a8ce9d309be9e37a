#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

class QLineEdit;
class QPushButton;
class QToolButton;
class SmsCodeButton;

// "修改支付密码": the account's phone (fixed), an SMS code of the scene "update_pay_pwd" and a new six-digit
// payment password. Both the code request and the confirmation stop at the payment gate; the password and
// the code are wiped when the page closes.
class ResetPayPsw : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPasswordLength = 6;
    static inline const QString kCodeScene = QStringLiteral("update_pay_pwd");

    explicit ResetPayPsw(QWidget *parent = nullptr);
    ~ResetPayPsw() override;

    QWidget *backButton() const { return m_back; }
    QLineEdit *phoneField() const { return m_phone; }
    QLineEdit *codeField() const { return m_code; }
    QLineEdit *passwordField() const { return m_password; }
    SmsCodeButton *codeButton() const { return m_codeButton; }
    QToolButton *eyeButton() const { return m_eye; }
    QPushButton *confirmButton() const { return m_confirm; }
    bool passwordHidden() const { return m_hidden; }

    // The code button: idle only, the payment gate first.
    void getCode();
    // The same tap where the gate lets it through: the code request, and the countdown after a sent code.
    void _getCodeBehindGate();
    // "确定": the payment gate first.
    void handleSubmit();
    // Behind the gate: the checks, then the password request (refused locally in this client).
    QCoro::Task<void> _handleSubmitBehindGate();
    void flipPasswordHidden();

private:
    void showEye();

    QWidget *m_back = nullptr;
    QLineEdit *m_phone = nullptr;
    QLineEdit *m_code = nullptr;
    QLineEdit *m_password = nullptr;
    SmsCodeButton *m_codeButton = nullptr;
    QToolButton *m_eye = nullptr;
    QPushButton *m_confirm = nullptr;
    bool m_hidden = true;
};
