#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "app/utils/json_util.h"

class BaseResponse;
class CoinBillRowDelegate;
class FNavBar;
class QLabel;
class QPushButton;
class QStackedLayout;
class RefreshListView;
struct CoinBillItem;
template <class Row> class RedRowsModel;
using CoinBillRowsModel = RedRowsModel<CoinBillItem>;

// One coin movement: a purchase of coins ("recharge") or a payment with coins ("consume"), read tolerantly
// from either spelling of its keys.
struct CoinBillItem {
    QString kind; // "recharge" or "consume"
    QString title;
    QString coinAmount;
    QDateTime time;
    QString createTime;
    QString bizType;
    QString bizName;
    QString remark;
    QString orderNo;
    QString productId;
    QString priceYuan;
    QString afterBalance;

    static CoinBillItem recharge(const Json &record);
    static CoinBillItem consume(const Json &record);

    bool isVipConsume() const;
    bool isGoodNumberConsume() const;
    // "+" or "-" and the coins.
    QString amountText() const;
    // What the row shows under the amount: the price paid, else the balance after, else nothing.
    QString rightTip() const;
    QString subTitle() const;
    // Whether the row passes a kind filter ("", "recharge", "consume", "vip", "goodNumber").
    bool passes(const QString &filter) const;
};

// "金币明细": the own coin purchases and payments merged, newest first, one month at a time, narrowed by
// kind. Both lists are read whole; the month and the kind filter only what was read.
class CoinBillDetails : public QWidget {
    Q_OBJECT
public:
    struct KindFilter {
        QString label;
        QString value;
    };
    static QList<KindFilter> kindFilters();

    explicit CoinBillDetails(QWidget *parent = nullptr);
    ~CoinBillDetails() override;

    bool isLoading() const { return m_loading; }
    const QList<CoinBillItem> &allRows() const { return m_all; }
    const QList<CoinBillItem> &shownRows() const { return m_shown; }
    int year() const { return m_year; }
    int month() const { return m_month; }
    QString kindValue() const { return m_kindValue; }

    FNavBar *navBar() const { return m_navBar; }
    QPushButton *kindButton() const { return m_kindButton; }
    QPushButton *monthButton() const { return m_monthButton; }
    RefreshListView *list() const { return m_list; }
    CoinBillRowDelegate *rowDelegate() const { return m_delegate; }
    QLabel *emptyLabel() const { return m_empty; }

    // Sets the kind filter (a value of kindFilters()) and filters what is loaded.
    void setKind(const QString &value);
    // Sets the month and filters what is loaded; nothing is asked.
    void setMonth(int year, int month);
    // Both lists asked again (opening, pull-down).
    QCoro::Task<void> _loadData();
    void _showTypePicker();
    void _showDatePicker();

    // The records of one reply (the tolerant shapes of the two list endpoints); a failed request gives none.
    static QList<Json> _parseRecordList(const BaseResponse &reply);
    static QDateTime _parseTime(const QString &text);
    static QString _consumeTitle(const QString &bizType);
    static QString _normalizeNumber(const QString &text);
    // Whether a trimmed text opens a JSON object or array.
    static bool startsJson(const QString &trimmed);
    // Recharges then consumptions, newest first (equal times keep that order).
    static QList<CoinBillItem> mergeRows(const QList<Json> &recharges, const QList<Json> &consumes);

private:
    void _applyFilter();
    void rebuild();

    QList<CoinBillItem> m_all;
    QList<CoinBillItem> m_shown;
    int m_year = 0;
    int m_month = 0;
    QString m_kindValue;
    QString m_kindLabel;
    bool m_loading = true;

    FNavBar *m_navBar = nullptr;
    QPushButton *m_kindButton = nullptr;
    QPushButton *m_monthButton = nullptr;
    QStackedLayout *m_listStack = nullptr;
    RefreshListView *m_list = nullptr;
    CoinBillRowsModel *m_model = nullptr;
    CoinBillRowDelegate *m_delegate = nullptr;
    QLabel *m_empty = nullptr;
};
