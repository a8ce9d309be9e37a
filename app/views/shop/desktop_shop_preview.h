#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

#include "app/desktop/desktop_alert_card.h"

class QDialogButtonBox;
class QLabel;
class QPushButton;

// What the preview shows of a goods or order message.
struct DesktopShopPreviewOrder {
    std::optional<QString> name;
    std::optional<QString> price;
    std::optional<QString> orderNo;
};

// The details of a goods or order message (type 14), shown in a dialog instead of a shop page: "订单信息"
// with the order number, else "商品信息"; the name, "¥" and the price, "订单号 " and the number, each line
// only when its value is not empty ("暂无详情" when none is). Goods without an order number offer "购买",
// which the desktop refuses; the dialog then stays open.
class DesktopShopPreview : public DesktopAlertCard {
    Q_OBJECT
public:
    static constexpr int kWidth = 320;

    explicit DesktopShopPreview(const DesktopShopPreviewOrder &order, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    QLabel *contentLabel() const { return m_content; }
    QPushButton *closeButton() const { return m_close; }
    // nullptr when the message has an order number.
    QPushButton *buyButton() const { return m_buy; }

    static QString titleFor(const DesktopShopPreviewOrder &order);
    static QString contentFor(const DesktopShopPreviewOrder &order);

private:
    QLabel *m_title = nullptr;
    QLabel *m_content = nullptr;
    QPushButton *m_close = nullptr;
    QPushButton *m_buy = nullptr;
};

// Shows the dialog on the detail pane's navigator when `context` lies in a desktop detail pane, else on the
// root navigator; completes when it closes.
QCoro::Task<void> showDesktopShopPreview(QWidget *context, DesktopShopPreviewOrder order);

// For any order body with the optional texts name, price and orderNo.
template <class Order>
requires requires(const Order &o)
{
    o.name;
    o.price;
    o.orderNo;
}
QCoro::Task<void> showDesktopShopPreview(QWidget *context, const Order &order)
{
    return showDesktopShopPreview(context, DesktopShopPreviewOrder{order.name, order.price, order.orderNo});
}
