#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <vector>

#include "app/views/live/entity/gift_details_entity.h"

class QGridLayout;
class QLabel;
class QPushButton;

namespace live {

class LiveController;

// One gift of the panel: its picture, its name (hidden on the selected cell, which shows "送出" instead)
// and its price in coins.
class GiftCell : public QWidget {
    Q_OBJECT
public:
    GiftCell(const GiftDetailsEntity &gift, QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QLabel *nameLabel() const { return m_name; }
    // Null for a gift without a price.
    QLabel *priceLabel() const { return m_price; }
    QPushButton *sendButton() const { return m_send; }

    // A price as the panel writes it: at least one decimal ("10.0", "5.2").
    static QString priceText(double price);

signals:
    void tapped();
    void sendTapped();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool m_selected = false;
    QLabel *m_name = nullptr;
    QLabel *m_price = nullptr;
    QPushButton *m_send = nullptr;
};

// The gift panel of a live room: the catalogue in four columns, the first gift selected, and the coin
// balance with a recharge link. Paying is for the phone app, so sending and recharging stop at the
// payment gate and the panel stays.
class GiftPanelView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 380;
    static constexpr int kColumns = 4;
    // Cell width over cell height.
    static constexpr double kCellAspect = 0.6;

    explicit GiftPanelView(LiveController *controller, QWidget *parent = nullptr);

    // The catalogue, then the balance; started once on opening.
    QCoro::Task<void> load();

    int selectedIndex() const { return m_selectedIndex; }
    const QString &balance() const { return m_balance; }
    const std::vector<GiftDetailsEntity> &gifts() const { return m_gifts; }
    const QList<GiftCell *> &cells() const { return m_cells; }
    QLabel *balanceLabel() const { return m_balanceLabel; }
    QPushButton *rechargeButton() const { return m_recharge; }

    void select(int index);
    // "送出" on the selected gift.
    QCoro::Task<void> sendGift();
    void recharge();

signals:
    // The catalogue and the balance have been asked for and applied (or refused).
    void loaded();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<void> giveGift(GiftDetailsEntity gift);
    void rebuildGrid();
    void layoutCells();
    void closePanel();

    QPointer<LiveController> m_controller;
    int m_selectedIndex = 0;
    QString m_balance = QStringLiteral("0.0");
    std::vector<GiftDetailsEntity> m_gifts;
    QList<GiftCell *> m_cells;
    QWidget *m_grid = nullptr;
    QLabel *m_balanceLabel = nullptr;
    QPushButton *m_recharge = nullptr;
};

} // namespace live
