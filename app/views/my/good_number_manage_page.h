#pragma once

#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "app/views/my/api_good_number.h"

class FNavBar;
class QLabel;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;
class QVariantAnimation;

// The good numbers the user owns, one kind at a time: a personal number is made the account's number, a
// group number is bound to a group the user runs (chosen on SelectGroupForGoodNumber). Equipping moves
// no money, so nothing here asks the payment gate.
class GoodNumberManagePage : public QWidget {
    Q_OBJECT
public:
    explicit GoodNumberManagePage(QWidget *parent = nullptr);

    static constexpr int kSwitchMs = 160;
    static constexpr int kCardGap = 12;

    int kind() const { return m_kind; }
    bool isLoading() const { return m_loading; }
    const QList<OwnedGoodNumber> &owned() const { return m_owned; }
    QPushButton *tab(int kind) const { return kind == good_number_kind::group ? m_tabs[1] : m_tabs[0]; }
    // The action buttons of the cards shown, in list order.
    QList<QPushButton *> actionButtons() const;
    QLabel *emptyLabel() const { return m_emptyText; }
    // The switch's slide between the tabs (kSwitchMs long).
    QVariantAnimation *switchAnimation() const { return m_slide; }

    // The sub text of a card: the state of the number for the selected kind.
    QString subText(const OwnedGoodNumber &number) const;

    void switchType(int kind);
    QCoro::Task<void> loadData();
    QCoro::Task<void> equip(OwnedGoodNumber number);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showState();
    void rebuildCards();
    QWidget *makeCard(const OwnedGoodNumber &number);
    void placeIndicator(bool animate);

    int m_kind = good_number_kind::personal;
    bool m_loading = true;
    QList<OwnedGoodNumber> m_owned;
    // Each list request's turn: only the latest one's reply is shown, so a slow reply of a kind left
    // behind cannot fill the list (and let a card equip a number of the wrong kind).
    quint64 m_loadTurn = 0;

    FNavBar *m_navBar = nullptr;
    QWidget *m_switch = nullptr;
    QWidget *m_indicator = nullptr;
    QVariantAnimation *m_slide = nullptr;
    QPushButton *m_tabs[2] = {nullptr, nullptr};
    QStackedLayout *m_body = nullptr;
    QLabel *m_emptyText = nullptr;
    QWidget *m_cards = nullptr;
    QVBoxLayout *m_cardColumn = nullptr;
};
