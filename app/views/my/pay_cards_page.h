#pragma once

#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "app/utils/json_util.h"

class FNavBar;
class QLabel;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

// "收款账户": the payout accounts of the signed-in user. Listing works; adding and deleting stop at the
// payment gate.
class PayCardsPage : public QWidget {
    Q_OBJECT
public:
    explicit PayCardsPage(QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    const QList<Json> &cards() const { return m_cards; }
    FNavBar *navBar() const { return m_navBar; }
    QPushButton *addAction() const { return m_add; }
    QPushButton *emptyAddButton() const { return m_emptyAdd; }
    QLabel *emptyLabel() const { return m_emptyLabel; }
    // The account tiles, in the accounts' order.
    QList<QWidget *> tiles() const { return m_tiles; }

    QCoro::Task<void> _loadCards();
    // "添加" and "添加支付宝账户": the payment gate first.
    void _openAddPage();
    // A tile's "删除": the payment gate first.
    void _deleteCard(const Json &card);
    // Behind the gate: the edit page, and on true "添加成功" and a reload.
    QCoro::Task<void> _openAddPageBehindGate();
    // Behind the gate: without an "id" nothing; else the confirmation, and on "删除" the delete request.
    void _deleteCardBehindGate(const Json &card);

private:
    void showMessage(const QString &text);
    void rebuild();

    bool m_loading = false;
    QList<Json> m_cards;
    FNavBar *m_navBar = nullptr;
    QPushButton *m_add = nullptr;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_listBox = nullptr;
    QVBoxLayout *m_listColumn = nullptr;
    QList<QWidget *> m_tiles;
    QLabel *m_emptyLabel = nullptr;
    QPushButton *m_emptyAdd = nullptr;
};
