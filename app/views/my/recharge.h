#pragma once

#include <QString>
#include <QWidget>

class FNavBar;
class QLineEdit;
class QPushButton;

// "充值": a cash top-up in yuan paid with Alipay, the only method. The button stops at the payment gate.
class Recharge : public QWidget {
    Q_OBJECT
public:
    explicit Recharge(QWidget *parent = nullptr);

    FNavBar *navBar() const { return m_navBar; }
    QLineEdit *amountField() const { return m_amount; }
    QPushButton *submitButton() const { return m_submit; }

    // The button: the payment gate first, which refuses in this client.
    void _submitRecharge();
    // Behind the gate: the checks, then the payment, which this client cannot start (it carries no payment
    // plug-in). Answers the message shown.
    QString _submitRechargeBehindGate();
    // The message of a payment result ("resultStatus", "memo"): the coin store's, with this page's own
    // "submitted" and "processing" texts.
    static QString payResultText(const QString &resultStatus, const QString &memo);

private:
    FNavBar *m_navBar = nullptr;
    QLineEdit *m_amount = nullptr;
    QPushButton *m_submit = nullptr;
};
