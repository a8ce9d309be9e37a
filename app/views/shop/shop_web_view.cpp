/*
 * Shows the payment prompt under a navigation bar with an empty title, and stores the address
 * without passing it to a widget.
 */
#include "app/views/shop/shop_web_view.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/components/f_nav_bar.h"
#include "app/desktop/desktop_payment.h"

ShopWebView::ShopWebView(QString address, QWidget *parent) : QWidget(parent), m_address(std::move(address))
{
    setObjectName(QStringLiteral("ShopWebView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_navBar = new FNavBar(QString(), this);
    layout->addWidget(m_navBar);
    // The page owns this label as its parent and keeps no member for it; it can be found by its
    // object name.
    auto *prompt = new QLabel(DesktopPayment::prompt(), this);
    prompt->setObjectName(QStringLiteral("shopPrompt"));
    prompt->setTextFormat(Qt::PlainText);
    prompt->setAlignment(Qt::AlignCenter);
    layout->addWidget(prompt, 1);
}
