#include "app/views/shop/desktop_shop_preview.h"

#include <QDialogButtonBox>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/desktop/desktop_payment.h"
#include "app/desktop/desktop_workspace.h"
#include "app/router/navigator.h"
#include "app/theme/theme_manager.h"

namespace {

constexpr qreal kCornerRadius = 12;

QString trimmedOrEmpty(const std::optional<QString> &value)
{
    return value ? value->trimmed() : QString();
}

} // namespace

QString DesktopShopPreview::titleFor(const DesktopShopPreviewOrder &order)
{
    return trimmedOrEmpty(order.orderNo).isEmpty() ? QStringLiteral("商品信息") : QStringLiteral("订单信息");
}

QString DesktopShopPreview::contentFor(const DesktopShopPreviewOrder &order)
{
    const QString name = trimmedOrEmpty(order.name);
    const QString price = trimmedOrEmpty(order.price);
    const QString orderNo = trimmedOrEmpty(order.orderNo);
    QStringList lines;
    if (!name.isEmpty())
        lines << name;
    if (!price.isEmpty())
        lines << QStringLiteral("¥") + price;
    if (!orderNo.isEmpty())
        lines << QStringLiteral("订单号 ") + orderNo;
    return lines.isEmpty() ? QStringLiteral("暂无详情") : lines.join(QLatin1Char('\n'));
}

DesktopShopPreview::DesktopShopPreview(const DesktopShopPreviewOrder &order, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("DesktopShopPreview"));
    setAttribute(Qt::WA_TranslucentBackground);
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
    // Some styles put a dark icon on standard buttons; these are text buttons.
    m_close->setIcon(QIcon());
    if (trimmedOrEmpty(order.orderNo).isEmpty()) {
        m_buy = buttons->addButton(QStringLiteral("购买"), QDialogButtonBox::ActionRole);
        m_buy->setObjectName(QStringLiteral("shopPreviewBuy"));
        connect(m_buy, &QPushButton::clicked, this, [this] { DesktopPayment::allow(this); });
    }
    for (QAbstractButton *b : buttons->buttons()) {
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:none;color:#0063FF;"
                                        "font-size:15px;padding:8px 12px;}"
                                        "QPushButton:pressed{background:rgba(0,99,255,0.12);}"));
    }
    column->addWidget(buttons);
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (Navigator *nav = Navigator::maybeOf(this))
            nav->removeRoute(this);
    });
}

QSize DesktopShopPreview::sizeHint() const
{
    const int h =
        layout()->hasHeightForWidth() ? layout()->heightForWidth(kWidth) : layout()->sizeHint().height();
    return QSize(kWidth, h);
}

void DesktopShopPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(shape, ThemeManager::currentCardColor());
}

QCoro::Task<void> showDesktopShopPreview(QWidget *context, DesktopShopPreviewOrder order)
{
    NavigatorDialogOptions options;
    options.useRootNavigator = desktop_workspace::useRootNavigator(context);
    auto *dialog = new DesktopShopPreview(order);
    auto shown = Navigator::showDialog(context, dialog, options); // docs/coroutines.md
    co_await std::move(shown);
}
