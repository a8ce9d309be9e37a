#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/utils/json_util.h"

class BaseResponse;
class FNavBar;
class QGridLayout;
class QLabel;
class QPushButton;
class QStackedLayout;

// One coin package of the store: its price in yuan, the coins it gives and the store's product id, each
// the text the configuration holds. Two packages are the same when their id (price-coins) is.
struct CoinPackageItem {
    QString price;
    QString coins;
    QString productId;

    QString id() const { return price + QLatin1Char('-') + coins; }
    bool operator==(const CoinPackageItem &) const = default;

    // price: "priceYuan", else "price"; coins: "coinAmount", else "coin"; the text form of any value,
    // nothing trimmed, "" when missing.
    static CoinPackageItem fromJson(const Json &object);
    // What the store offers when the configuration gives nothing usable.
    static QList<CoinPackageItem> defaults();
};

// "我的金币": the coin balance, the packages to pick, the terms to tick and the buy button, which stops at
// the payment gate. "金币明细" opens the coin bills.
class CoinStorePage : public QWidget {
    Q_OBJECT
public:
    explicit CoinStorePage(QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool agreed() const { return m_agreed; }
    bool buying() const { return m_buying; }
    QString balanceText() const { return m_balance; }
    const QList<CoinPackageItem> &packages() const { return m_packages; }
    std::optional<CoinPackageItem> selected() const { return m_selected; }

    FNavBar *navBar() const { return m_navBar; }
    QPushButton *billsButton() const { return m_bills; }
    QLabel *balanceLabel() const { return m_balanceLabel; }
    QLabel *selectedCoinsLabel() const { return m_selectedCoins; }
    QPushButton *agreeBox() const { return m_box; }
    QPushButton *agreeText() const { return m_agreeText; }
    QPushButton *termsLink() const { return m_terms; }
    QPushButton *buyButton() const { return m_buy; }
    // The package cells, in the packages' order.
    QList<QPushButton *> packageCells() const { return m_cells; }

    void selectPackage(int index);
    void flipAgreement();
    // Loads the balance (when signed in) and the packages together; keeps the selection or picks the first.
    QCoro::Task<void> _loadData();
    // The buy button: the payment gate first, which refuses in this client.
    void _onBuy();
    // What stands behind the gate: the checks, then the payment, which this client cannot start (it has no
    // payment plug-in). Answers the message shown; empty when a purchase is already running.
    QString _buyBehindGate();

    // Amount texts as the store shows them: null, "" and "null" are 0, a whole number its integer digits,
    // any other number as written, a text that is no number unchanged.
    static QString _normalizeMoney(const std::optional<QString> &value);
    // The balance a reply's data gives (the tolerant shapes of the balance endpoint).
    static QString _balanceFromData(const Json &data);
    // The packages a configuration reply gives (defaults when it gives none usable).
    static QList<CoinPackageItem> _packagesFromReply(const BaseResponse &reply);
    static Json _extractPackagesRaw(const Json &data);
    // The decoded JSON of a text, or the text itself when it is not JSON.
    static Json _safeDecode(const QString &text);
    // The order text of an order reply's data: deciphered when it is ciphertext, unwrapped when quoted.
    static QString _extractOrderInfo(const Json &data);
    static QString _unwrapJsonString(const QString &text);
    // "支付参数为空" for an order text that cannot be paid, else empty.
    static QString orderTextProblem(const QString &orderText);
    // The message of a payment result ("resultStatus", "memo").
    static QString payResultText(const QString &resultStatus, const QString &memo);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<void> _fetchCoinBalance(QString userId);
    QCoro::Task<void> _loadPackagesFromConfig();
    void rebuild();
    void rebuildCells();
    // The cells' height from the grid's width (width : height 1.35).
    void layoutCells();

    bool m_loading = true;
    bool m_agreed = false;
    bool m_buying = false;
    QString m_balance = QStringLiteral("0");
    QList<CoinPackageItem> m_packages;
    std::optional<CoinPackageItem> m_selected;

    FNavBar *m_navBar = nullptr;
    QPushButton *m_bills = nullptr;
    QStackedLayout *m_bodyStack = nullptr;
    QLabel *m_balanceLabel = nullptr;
    QWidget *m_grid = nullptr;
    QGridLayout *m_gridLayout = nullptr;
    QList<QPushButton *> m_cells;
    QLabel *m_selectedCoins = nullptr;
    QPushButton *m_box = nullptr;
    QPushButton *m_agreeText = nullptr;
    QPushButton *m_terms = nullptr;
    QPushButton *m_buy = nullptr;
};
