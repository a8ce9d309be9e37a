#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

class FNavBar;
class QLineEdit;
class QPushButton;

// "添加收款账户": the holder's real name and the Alipay login of a payout account. Saving stops at the
// payment gate; behind it a saved account pops the page with true.
class PayCardEditPage : public QWidget {
    Q_OBJECT
public:
    explicit PayCardEditPage(QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    QLineEdit *loginField() const { return m_login; }
    QPushButton *saveButton() const { return m_save; }
    bool submitting() const { return m_submitting; }

    // The save button: the payment gate first, which refuses in this client.
    void _submit();
    // What stands behind the gate: the checks, then the add request; a refusal keeps the page silently.
    QCoro::Task<void> _submitBehindGate();

private:
    void showMessage(const QString &text);
    void rebuild();

    QLineEdit *m_name = nullptr;
    QLineEdit *m_login = nullptr;
    QPushButton *m_save = nullptr;
    bool m_submitting = false;
};
