#pragma once

#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

class FNavBar;
class QLabel;
class QPushButton;
class RedPackerRecordController;
class RedRecordRowDelegate;
class QueryRedDetailListDto;
template <class Row> class RedRowsModel;
using RedRecordRowsModel = RedRowsModel<QueryRedDetailListDto>;
class RefreshListView;

// "红包记录": the signed-in user's red packets of one year, received or sent, with their number, their total
// and one row each (a row with a packet id opens its detail). The year is this year at opening; the year
// beside the avatar opens a picker of the years from 2025 on. A query that fails leaves what was shown and
// says so above the list until a query of the page succeeds.
class RedPacketRecordView : public QWidget {
    Q_OBJECT
public:
    // The first year a packet can have been sent in.
    static constexpr int kFirstYear = 2025;

    explicit RedPacketRecordView(QWidget *parent = nullptr);

    RedPackerRecordController *controller() const { return m_controller; }
    int currentYear() const { return m_currentYear; }
    FNavBar *navBar() const { return m_navBar; }
    QPushButton *tab(int index) const { return m_tabs.value(index); }
    QPushButton *yearButton() const { return m_year; }
    QLabel *countLabel() const { return m_count; }
    QLabel *totalLabel() const { return m_total; }
    RefreshListView *list() const { return m_list; }
    RedRecordRowsModel *rowsModel() const { return m_model; }
    RedRecordRowDelegate *rowDelegate() const { return m_delegate; }
    // The line that says the last query failed (hidden otherwise).
    QLabel *failureLabel() const { return m_failure; }

    // A tap on a tab: select it and load it.
    void selectTab(int index);
    // The year picker: a pick loads that year.
    void pickYear();

private:
    // Queries the shown tab and year, and says whether that failed.
    QCoro::Task<void> load();
    void refresh();
    void openRow(int row);

    RedPackerRecordController *m_controller = nullptr;
    int m_currentYear = 0;
    FNavBar *m_navBar = nullptr;
    QList<QPushButton *> m_tabs;
    QPushButton *m_year = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_total = nullptr;
    QLabel *m_failure = nullptr;
    RefreshListView *m_list = nullptr;
    RedRecordRowsModel *m_model = nullptr;
    RedRecordRowDelegate *m_delegate = nullptr;
};
