/*
 * Turns three optional texts into a dialog card and waits until it is closed. The order number
 * decides the form: without one the card is titled as goods and gets a buy button, with one it is
 * titled as an order and has only the close button. The static builders need no widget, and the
 * constructor fills its labels from them. The coroutine at the end picks the navigator, shows the
 * card and resumes its caller after the close.
 */
#include "app/views/shop/desktop_shop_preview.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/desktop/desktop_payment.h"
#include "app/desktop/desktop_workspace.h"
#include "app/router/navigator.h"
#include "app/theme/theme_manager.h"
#include "l10n/s.h"

namespace {

// A missing, an empty and a blank value all come back as an empty string, so callers need a single
// isEmpty() test.
QString trimmedOrEmpty(const std::optional<QString> &value)
{
    return value ? value->trimmed() : QString();
}

} // namespace

QString DesktopShopPreview::titleFor(const DesktopShopPreviewOrder &order)
{
    // An order number of only spaces counts as none. The constructor repeats this test for the buy
    // button, so both must change together or the title and the button will disagree.
    return trimmedOrEmpty(order.orderNo).isEmpty() ? S::current()->shop_goods_info()
                                                   : S::current()->shop_order_info();
}

QString DesktopShopPreview::contentFor(const DesktopShopPreviewOrder &order)
{
    const QString name = trimmedOrEmpty(order.name);
    const QString price = trimmedOrEmpty(order.price);
    const QString orderNo = trimmedOrEmpty(order.orderNo);
    // Collecting lines first and joining them later leaves no blank line for a skipped value: name
    // " Tea ", price "12.50" and no order number give "Tea", a line break, "¥12.50".
    QStringList lines;
    if (!name.isEmpty())
        lines << name;
    // The price stays text and is never parsed or rounded, so "12.5" shows as "¥12.5".
    if (!price.isEmpty())
        lines << QStringLiteral("¥") + price;
    if (!orderNo.isEmpty())
        lines << S::current()->wallet_order_no(orderNo);
    return lines.isEmpty() ? S::current()->shop_no_details() : lines.join(QLatin1Char('\n'));
}

DesktopShopPreview::DesktopShopPreview(const DesktopShopPreviewOrder &order, QWidget *parent)
    : DesktopAlertCard(kWidth, parent)
{
    setObjectName(QStringLiteral("DesktopShopPreview"));
    const QColor text = ThemeManager::currentTextColor();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 16, 10);
    column->setSpacing(14);

    m_title = new QLabel(titleFor(order), this);
    m_title->setObjectName(QStringLiteral("shopPreviewTitle"));
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(18);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    column->addWidget(m_title);

    // Names and numbers come from the peer: plain text, selectable so an order number can be copied.
    m_content = new QLabel(contentFor(order), this);
    m_content->setObjectName(QStringLiteral("shopPreviewContent"));
    m_content->setTextFormat(Qt::PlainText);
    m_content->setWordWrap(true);
    m_content->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_content->setContentsMargins(0, 0, 8, 0);
    QFont contentFont = m_content->font();
    contentFont.setPixelSize(15);
    m_content->setFont(contentFont);
    column->addWidget(m_content);

    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::Text, text);
    m_title->setPalette(pal);
    m_content->setPalette(pal);

    auto *buttons = new QDialogButtonBox(this);
    // Qt's own label, in the language its installed catalogue gives.
    m_close = buttons->addButton(QDialogButtonBox::Close);
    m_close->setObjectName(QStringLiteral("shopPreviewClose"));
    // For an order this branch is skipped and m_buy keeps its nullptr, so users of buyButton()
    // must check it.
    if (trimmedOrEmpty(order.orderNo).isEmpty()) {
        m_buy = buttons->addButton(S::current()->shop_buy(), QDialogButtonBox::ActionRole);
        m_buy->setObjectName(QStringLiteral("shopPreviewBuy"));
        // A button with ActionRole makes the box emit neither accepted nor rejected, so a click
        // does not close the card through them. The result of allow() is not used: nothing is
        // bought here whatever it returns.
        connect(m_buy, &QPushButton::clicked, this, [this] { DesktopPayment::allow(this); });
    }
    styleButtons(buttons);
    column->addWidget(buttons);
}

// The order is taken by value because a coroutine copies its parameters into its frame, while a
// reference could dangle once the caller goes on. The context pointer is not kept alive by that,
// and is used only before the co_await.
QCoro::Task<void> showDesktopShopPreview(QWidget *context, DesktopShopPreviewOrder order)
{
    NavigatorDialogOptions options;
    options.useRootNavigator = desktop_workspace::useRootNavigator(context);
    auto *dialog = new DesktopShopPreview(order);
    auto shown = Navigator::showDialog(context, dialog, options); // docs/coroutines.md
    co_await std::move(shown);
}
