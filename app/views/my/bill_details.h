#pragma once

#include <QString>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/components/list/list_page.h"
#include "app/utils/json_util.h"
#include "app/views/my/bill_filter_sheet.h"
#include "app/views/my/model/bill_bean.h"

class BaseResponse;
class BillRowDelegate;
class BillRowsModel;
class FNavBar;
class QLabel;
class QPushButton;
class RefreshListView;

// "零钱明细": the cash movements of one month, 20 at a time, narrowed by direction and wallet.
class BillDetails : public QWidget {
    Q_OBJECT
public:
    explicit BillDetails(QWidget *parent = nullptr);
    ~BillDetails() override;

    int year() const { return m_year; }
    int month() const { return m_month; }
    const BillFilters &filters() const { return m_filters; }

    FNavBar *navBar() const { return m_navBar; }
    QPushButton *filterButton() const { return m_filterButton; }
    QPushButton *monthButton() const { return m_monthButton; }
    RefreshListView *list() const { return m_list; }
    BillRowsModel *model() const { return m_model; }
    BillRowDelegate *rowDelegate() const { return m_delegate; }
    QLabel *emptyLabel() const { return m_empty; }

    // "收入·零钱钱包", "支出", "全部账单"…
    static QString filterLabel(const BillFilters &filters);

    // Confirmed filters or month: stored, and the list starts over from page 1.
    void applyFilters(const BillFilters &filters);
    void applyMonth(int year, int month);
    void _showFilterSheet();
    void _showDatePicker();

    // The bills of one reply: the data as an object, or the ciphertext (or text) of its JSON; a JSON value
    // other than an object reads as no rows. None when the data cannot be decoded or read.
    static std::optional<BillBean> readReply(const BaseResponse &reply);

    // One page for these values; without a user nothing is asked and the list ends empty.
    static QCoro::Task<ListPage<BillItem>> fetchPage(QString uid, int year, int month, int page,
                                                     BillFilters filters);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();

    int m_year = 0;
    int m_month = 0;
    BillFilters m_filters;

    FNavBar *m_navBar = nullptr;
    QPushButton *m_filterButton = nullptr;
    QPushButton *m_monthButton = nullptr;
    RefreshListView *m_list = nullptr;
    BillRowsModel *m_model = nullptr;
    BillRowDelegate *m_delegate = nullptr;
    QLabel *m_empty = nullptr;
};
