#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include "app/views/chat/red/model/query_red_detail_bean.h"

// The signed-in user's red packets of one year, received (tab 0) and sent (tab 1): the rows of each tab,
// and the count and total of the last answer.
class RedPackerRecordController : public QObject {
    Q_OBJECT
public:
    explicit RedPackerRecordController(QObject *parent = nullptr);

    static QStringList tabLabels();

    int tabIndex() const { return m_tab; }
    void setTabIndex(int tab);
    const QString &year() const { return m_year; }
    void setYear(const QString &year);
    const QList<QueryRedDetailListDto> &rows(int tab) const { return tab == 1 ? m_sent : m_received; }
    const QString &countText() const { return m_count; }
    const QString &totalText() const { return m_total; }

    // Asks the current tab's packets of the current year and takes the answer in; answers whether the
    // query succeeded. An answer for a tab or year no longer shown is dropped (and counts as success).
    QCoro::Task<bool> loadData();

signals:
    void changed();

private:
    int m_tab = 0;
    QString m_year;
    QList<QueryRedDetailListDto> m_received;
    QList<QueryRedDetailListDto> m_sent;
    QString m_count = QStringLiteral("0");
    QString m_total = QStringLiteral("0");
};
