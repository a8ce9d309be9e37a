#pragma once

#include <QString>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class BaseResponse;
class FNavBar;
class QLabel;
class QPushButton;
class QStackedLayout;

// "我的钱包": opens behind its own real-name gate, then shows the spending and income balances (maskable)
// and leads to the cash bills and the payout accounts. "充值", "提现" and "修改支付密码" stop at the payment
// gate.
class Wallet : public QWidget {
    Q_OBJECT
public:
    explicit Wallet(QWidget *parent = nullptr);
    ~Wallet() override;

    // null, blank or "null" -> "0.00"; a decimal -> two decimals; other text unchanged.
    static QString _formatMoney(const std::optional<QString> &text);
    // The text, or as many "*" as it has characters (at least 4, at most 12) while masked.
    static QString _displayMoney(const QString &text, bool visible);

    bool balancesVisible() const { return m_visible; }
    bool verified() const { return m_verified; }
    bool gatePending() const { return m_pending; }
    bool gateDialogShowing() const { return m_dialogShowing; }
    QString spendingText() const { return m_spending; }
    QString incomeText() const { return m_income; }

    FNavBar *navBar() const { return m_navBar; }
    QPushButton *billsAction() const { return m_bills; }
    QPushButton *eyeButton() const { return m_eye; }
    QPushButton *rechargeButton() const { return m_recharge; }
    QPushButton *withdrawButton() const { return m_withdraw; }
    QPushButton *payCardsTile() const { return m_payCards; }
    QPushButton *resetPasswordRow() const { return m_resetPassword; }
    QLabel *spendingLabel() const { return m_spendingLabel; }
    QLabel *incomeLabel() const { return m_incomeLabel; }

    void toggleVisible();
    QCoro::Task<void> _checkRealNameGate();
    QCoro::Task<void> fetchBalance();
    // What stands behind the payment gate of "充值", "提现" and "修改支付密码".
    QCoro::Task<void> _openRechargeBehindGate();
    QCoro::Task<void> _openWithdrawalBehindGate();
    void _openResetPayPswBehindGate();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> _showRealNameRequiredDialog();
    QCoro::Task<void> _goRealName();
    // The reply's balances; false when it changes nothing.
    void applyBalance(const BaseResponse &reply);
    bool isCurrentRoute() const;
    QWidget *routeWidget() const;
    void rebuild();

    bool m_visible = true;
    bool m_verified = false;
    bool m_pending = true;
    bool m_dialogShowing = false;
    bool m_gateStarted = false;
    QString m_spending = QStringLiteral("0");
    QString m_income = QStringLiteral("0");

    FNavBar *m_navBar = nullptr;
    QPushButton *m_bills = nullptr;
    QStackedLayout *m_body = nullptr;
    QPushButton *m_eye = nullptr;
    QPushButton *m_recharge = nullptr;
    QPushButton *m_withdraw = nullptr;
    QPushButton *m_payCards = nullptr;
    QPushButton *m_resetPassword = nullptr;
    QLabel *m_spendingLabel = nullptr;
    QLabel *m_incomeLabel = nullptr;
};
