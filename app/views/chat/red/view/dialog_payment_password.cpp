/*
 * Builds an alert card with one message and a Close button, and offers a coroutine that shows it
 * and waits until it is gone. The message comes from the desktop payment code; the amount is kept
 * for its accessor and does not appear on the card. The coroutine narrows the navigator's loosely
 * typed result to an optional string.
 */
#include "app/views/chat/red/view/dialog_payment_password.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/desktop/desktop_payment.h"
#include "app/desktop/desktop_workspace.h"
#include "app/router/navigator.h"
#include "app/theme/theme_manager.h"

DialogPaymentPassword::DialogPaymentPassword(QString amount, QWidget *parent)
    : DesktopAlertCard(kWidth, parent), m_amount(std::move(amount))
{
    setObjectName(QStringLiteral("DialogPaymentPassword"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 16, 10);
    column->setSpacing(16);
    m_message = new QLabel(DesktopPayment::prompt(), this);
    m_message->setObjectName(QStringLiteral("paymentPasswordMessage"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    QFont font = m_message->font();
    font.setPixelSize(16);
    m_message->setFont(font);
    QPalette pal = m_message->palette();
    pal.setColor(QPalette::WindowText, ThemeManager::currentTextColor());
    m_message->setPalette(pal);
    column->addWidget(m_message);

    auto *buttons = new QDialogButtonBox(this);
    // Qt's own label, in the language its installed catalogue gives.
    m_close = buttons->addButton(QDialogButtonBox::Close);
    m_close->setObjectName(QStringLiteral("paymentPasswordClose"));
    styleButtons(buttons);
    column->addWidget(buttons);
}

QCoro::Task<std::optional<QString>> DialogPaymentPassword::ask(QWidget *context, QString amount)
{
    NavigatorDialogOptions options;
    // Without a context the workspace is not asked and the flag is false.
    options.useRootNavigator = context && desktop_workspace::useRootNavigator(context);
    auto *dialog = new DialogPaymentPassword(std::move(amount));
    auto shown = Navigator::showDialog(context, dialog, options); // docs/coroutines.md
    const std::optional<QVariant> result = co_await std::move(shown);
    // The outer optional is empty when the dialog gave no result. A value of another type, such as
    // a bool, counts as no password too, so a caller can take any engaged answer as a real string.
    if (!result || result->metaType() != QMetaType::fromType<QString>())
        co_return std::nullopt;
    co_return result->toString();
}
