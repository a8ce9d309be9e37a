#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/utils/json_util.h"
#include "app/utils/money.h"

class FNavBar;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;

// "提现": the income balance, the fee preview from the configured rate, minimum amount and minimum fee, the
// payout account and the payment password. Adding an account and submitting stop at the payment gate.
// Every amount is an exact decimal. Pops with true after an accepted request.
class WithdrawalPage : public QWidget {
    Q_OBJECT
public:
    explicit WithdrawalPage(QString incomeText, QWidget *parent = nullptr);
    ~WithdrawalPage() override;

    // The fee of `amount`: none at or below 0 or without a rate; else the rate's share rounded up to the
    // cent, and at least the minimum fee.
    static Money _calculateWithdrawFee(const Money &amount, const Money &rate, const Money &minFee);
    // "5", "0.5", "0.25": a whole rate without decimals, else two decimals less trailing zeros.
    static QString _formatRate(const Money &rate);
    // A number with two decimals, other text unchanged, no text "0.00".
    static QString _formatMoneyValue(const QString &text);

    // The configured values as the page applies them (a configured minimum of 0 gives 1, a minimum fee is
    // rounded up to the cent).
    void applyConfig(const Money &rate, const Money &minAmount, const Money &minFee);

    Money rate() const { return m_rate; }
    Money minAmount() const { return m_minAmount; }
    Money minFee() const { return m_minFee; }
    QString incomeText() const { return m_income; }
    Money _availableIncome() const;
    Money _inputAmount() const;
    Money _withdrawFee() const;
    Money _actualAmount() const;
    const QList<Json> &accounts() const { return m_accounts; }
    std::optional<Json> selectedAccount() const;
    bool loadingAccounts() const { return m_loadingAccounts; }
    bool submitting() const { return m_submitting; }

    FNavBar *navBar() const { return m_navBar; }
    QLabel *balanceLabel() const { return m_balance; }
    QLineEdit *amountField() const { return m_amount; }
    QLineEdit *passwordField() const { return m_password; }
    QComboBox *accountBox() const { return m_accountBox; }
    QLabel *accountHint() const { return m_accountHint; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *submitButton() const { return m_submit; }
    // The preview's rows as shown: label and value, in order.
    QList<QPair<QString, QString>> previewRows() const;

    QCoro::Task<void> _loadCards();
    QCoro::Task<void> _loadIncome();
    QCoro::Task<void> _loadWithdrawConfig();
    // "添加": the payment gate first.
    void _showAddCardDialog();
    QCoro::Task<void> _showAddCardDialogBehindGate();
    // "提交提现申请": the payment gate first.
    void _submit();
    // Behind the gate: the checks in their order, then the request.
    QCoro::Task<void> _submitBehindGate();

private:
    void _showMessage(const QString &text);
    void rebuild();
    void rebuildPreview();

    QString m_income;
    Money m_rate;
    Money m_minAmount = Money::fromInteger(1);
    Money m_minFee = *Money::fromUnits(1, 2);
    QList<Json> m_accounts;
    int m_selected = -1;
    bool m_loadingAccounts = false;
    bool m_submitting = false;

    FNavBar *m_navBar = nullptr;
    QLabel *m_balance = nullptr;
    QLineEdit *m_amount = nullptr;
    QWidget *m_preview = nullptr;
    QList<QPair<QLabel *, QLabel *>> m_previewRows;
    QStackedLayout *m_accountStack = nullptr;
    QLabel *m_accountHint = nullptr;
    QComboBox *m_accountBox = nullptr;
    QPushButton *m_add = nullptr;
    QLineEdit *m_password = nullptr;
    QPushButton *m_submit = nullptr;
};
