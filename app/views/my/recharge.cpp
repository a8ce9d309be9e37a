/*
 * Shows a form with an amount and one fixed payment method and answers the submit button with a
 * message. _submitRecharge() asks DesktopPayment::allow() and then shows the text that
 * _submitRechargeBehindGate() returns. That method checks the amount, then the minimum, then the
 * signed-in user, and the first check that fails decides the text. No path through it sends a
 * request; input that passes them all ends with the text about the payment plug-in.
 * payResultText() stands apart from this and turns a payment status into a text for the user.
 */
#include "app/views/my/recharge.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/components/f_nav_bar.h"
#include "app/desktop/desktop_payment.h"
#include "app/provider/user_info_vm.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_manager.h"
#include "app/utils/im_toast.h"
#include "app/utils/money.h"
#include "app/views/my/coin_store_page.h"
#include "app/views/my/wallet_page_frame.h"
#include "l10n/s.h"

// Only two statuses have a text of their own here, and for them the memo is ignored: "8000" with
// any memo gives the pending text. The comparison is exact, so "9000 " with a trailing blank would
// not match.
QString Recharge::payResultText(const QString &resultStatus, const QString &memo)
{
    if (resultStatus == QLatin1String("9000"))
        return S::current()->wallet_pay_submitted();
    if (resultStatus == QLatin1String("8000"))
        return S::current()->wallet_pay_pending();
    // The remaining statuses, an empty one included, get their wording from the coin store page,
    // so both pages describe them alike.
    return CoinStorePage::payResultText(resultStatus, memo);
}

Recharge::Recharge(QWidget *parent) : QWidget(parent)
{
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    const wallet_page_frame::Frame frame =
        wallet_page_frame::setUp(this, QStringLiteral("Recharge"), S::current()->z_my_wallet_tip_3());
    m_navBar = frame.navBar;
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The viewport must not fill itself, so that the background of the page shows between the
    // cards.
    scroll->viewport()->setAutoFillBackground(false);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("rechargeBody"));
    // setWidget() switches on automatic background filling for the body; this rule keeps it
    // transparent all the same. It names the body so that the cards inside are not affected.
    body->setStyleSheet(QStringLiteral("#rechargeBody{background:transparent;}"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    scroll->setWidget(body);
    frame.column->addWidget(scroll, 1);

    // Holds declarations without a selector; each box wraps them in a rule with its own object
    // name, so the labels and the input inside do not get the card background and corners too.
    const QString cardStyle = QStringLiteral("background:%1;border-radius:10px;").arg(theme.card.name());
    auto *amountBox = new QWidget(body);
    amountBox->setObjectName(QStringLiteral("rechargeAmountBox"));
    amountBox->setAttribute(Qt::WA_StyledBackground, true);
    amountBox->setStyleSheet(QStringLiteral("#rechargeAmountBox{%1}").arg(cardStyle));
    auto *amountColumn = new QVBoxLayout(amountBox);
    amountColumn->setContentsMargins(16, 14, 16, 14);
    auto *caption = new QLabel(S::current()->wallet_recharge_amount(), amountBox);
    caption->setStyleSheet(QStringLiteral("font-size:14px;color:%1;").arg(theme.onSurface.name()));
    amountColumn->addWidget(caption);
    auto *amountRow = new QHBoxLayout;
    auto *prefix = new QLabel(QStringLiteral("￥"), amountBox);
    prefix->setStyleSheet(QStringLiteral("font-size:24px;color:%1;").arg(theme.onSurface.name()));
    amountRow->addWidget(prefix);
    m_amount = new QLineEdit(amountBox);
    m_amount->setObjectName(QStringLiteral("rechargeAmount"));
    m_amount->setStyleSheet(
        QStringLiteral("QLineEdit{border:none;background:transparent;font-size:28px;color:%1;}")
            .arg(theme.onSurface.name()));
    // A hint for on-screen keyboards only. It restricts nothing by itself, which is why the
    // validator is needed as well.
    m_amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Digits and points only, as typed or pasted; an amount with several points is caught by the check.
    m_amount->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), m_amount));
    amountRow->addWidget(m_amount, 1);
    amountColumn->addLayout(amountRow);
    column->addWidget(amountBox);
    column->addSpacing(5);

    auto *method = new QWidget(body);
    method->setObjectName(QStringLiteral("rechargeMethod"));
    method->setAttribute(Qt::WA_StyledBackground, true);
    method->setStyleSheet(QStringLiteral("#rechargeMethod{%1}").arg(cardStyle));
    auto *methodRow = new QHBoxLayout(method);
    methodRow->setContentsMargins(16, 12, 16, 12);
    auto *logo = new QLabel(method);
    logo->setPixmap(QIcon(QStringLiteral(":/assets/images/alipay.svg")).pixmap(16, 16));
    methodRow->addWidget(logo);
    auto *methodName = new QLabel(S::current()->wallet_alipay(), method);
    methodName->setStyleSheet(QStringLiteral("font-size:15px;color:%1;").arg(theme.onSurface.name()));
    methodRow->addWidget(methodName);
    auto *recommended = new QLabel(S::current()->wallet_recommended(), method);
    recommended->setStyleSheet(QStringLiteral("font-size:12px;color:#FF3B30;"));
    methodRow->addWidget(recommended);
    methodRow->addStretch(1);
    // There is a single method, so the mark is for display: it starts checked, lets mouse clicks
    // pass through and takes no keyboard focus, so the user cannot change it.
    auto *mark = new QRadioButton(method);
    mark->setChecked(true);
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    mark->setFocusPolicy(Qt::NoFocus);
    methodRow->addWidget(mark);
    column->addWidget(method);
    column->addSpacing(20);

    m_submit = new QPushButton(S::current()->z_my_wallet_tip_3(), body);
    m_submit->setObjectName(QStringLiteral("rechargeSubmit"));
    m_submit->setMinimumSize(200, 50);
    m_submit->setCursor(Qt::PointingHandCursor);
    m_submit->setStyleSheet(
        QStringLiteral("QPushButton{background:#1677FF;color:white;border:none;border-radius:25px;"
                       "font-size:16px;padding:0 40px;}"));
    connect(m_submit, &QPushButton::clicked, this, &Recharge::_submitRecharge);
    column->addWidget(m_submit, 0, Qt::AlignHCenter);
    // Takes the spare height, so the cards and the button stay together at the top of a tall
    // window.
    column->addStretch(1);
    // From now on, focus given to the page goes to the amount field, so code that opens the page
    // can call setFocus() on it without knowing the field.
    setFocusProxy(m_amount);
    m_amount->setFocus();
}

void Recharge::_submitRecharge()
{
    if (!DesktopPayment::allow(this))
        return;
    // Every path of the called method returns a text, so once the gate agrees a click is always
    // answered with one.
    IMToast::showDetached(_submitRechargeBehindGate());
}

QString Recharge::_submitRechargeBehindGate()
{
    const QString amount = m_amount->text().trimmed();
    // The validator accepts an empty field, so that case has to be caught here, where it gets its
    // own hint instead of the text about the minimum.
    if (amount.isEmpty())
        return S::current()->wallet_recharge_amount_hint();
    const std::optional<Money> value = Money::parse(amount);
    // The test for a missing value comes first because the comparison reads it. Text that does not
    // parse and an amount that is too small share one message; an amount equal to the minimum
    // passes, since only smaller ones are refused.
    if (!value || *value < *Money::fromUnits(1, 2))
        return S::current()->wallet_recharge_min();
    // Checked after the amount, so a wrong amount is reported first even when no user id is
    // present.
    if (UserInfoVm::instance().currentUser().uid().isEmpty())
        return S::current()->error_40000();
    // The payment would go through a payment plug-in, which this client does not carry (as in the coin
    // store).
    return S::current()->wallet_pay_plugin_missing();
}
